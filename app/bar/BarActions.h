#pragma once
// The bar's actions: the one entry of every action (perform) and one small handler per
// action that does its work here (links and schemes handed to the desktop, result rows and
// notes, keys, calendar files, to-dos, timers, files, notes, contact cards and sharing). AI
// actions go to the bar's AI runs and local edits to its replace. Every step that waits
// applies its result only to the bar it was started for. Owned by the bar; main thread only.

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "base/Lifetime.h"
#include "model/BarState.h"
#include "text/Instant.h"

class AiRuns;
class BarClips;
class BarSurface;
class SessionStarter;
class BriselModel;
class Clock;
class Keystroke;
class Log;
class Notifier;
class Opener;
class Pasteboard;
class Secrets;
class SettingsStore;
class SoundCue;
class TaskList;
class Timers;
class Web;
class Workspace;
namespace Files {
struct Found;
}

class BarActions {
  public:
    // What the actions use: the desktop's services, the model for the settings they read and
    // the uses they count, and Claude Code's sessions.
    struct Context {
        Clock& clock;
        Log& log;
        Keystroke& keystroke;
        Pasteboard& pasteboard;
        SoundCue& cue;
        Workspace& workspace;
        Opener& opener;
        Notifier& notifier;
        Web& web;
        TaskList& tasks;
        Secrets& secrets;
        SettingsStore& settings;
        BriselModel& model;
        SessionStarter& sessions;
        // The clipboard panel's search, emptied as it opens.
        BarClips& clips;
    };

    // AI actions go to `runs`.
    BarActions(Context context, BarSurface& bar, AiRuns& runs);
    ~BarActions();
    BarActions(const BarActions&) = delete;
    BarActions& operator=(const BarActions&) = delete;

    // What an action chip runs: logged, its use counted, then its handler.
    void perform(Action action);
    // Adds an event, to-do or contact row where it belongs; the row then reads "✓ Added".
    void add(const ResultRow& row);
    // A sharing-service chip: `service` is its place in the state's shareServices.
    void shareWith(int service);
    // The event as a calendar file opened with the desktop's calendar application; the
    // bar hides afterwards unless `keepBar`. Whether the file was written and opened.
    bool addToCalendar(const QString& title, Instant start, bool allDay, bool keepBar);
    // The to-do to the chosen target; its line becomes the note of the bar it came from.
    void addToDo(const QString& title, std::optional<Instant> due, bool hasTime);
    void startTimer(int64_t seconds);
    void saveNote(const QString& text);
    // Opens the share panel with the services that can take the text, or closes it.
    void showShare(const QString& text);
    // Opens the clipboard panel on the bar with an empty search, or closes it when open.
    void showClipboard();

    // One handler per action; false when the payload is of another kind (the bar then hides).
    using Handler = bool (BarActions::*)(Action, const BarState&);

  private:
    static const Handler* handlerOf(Action action);

    bool openLink(Action, const BarState&);
    bool cleanLink(Action, const BarState&);
    bool newMail(Action, const BarState&);
    bool colorFormats(Action, const BarState&);
    bool dated(Action, const BarState&);
    bool timeZones(Action, const BarState&);
    bool convertMoney(Action, const BarState&);
    bool unitResult(Action, const BarState&);
    bool calcResult(Action, const BarState&);
    bool timer(Action, const BarState&);
    bool maps(Action, const BarState&);
    bool coordinates(Action, const BarState&);
    bool readingTime(Action, const BarState&);
    bool cut(Action, const BarState&);
    bool copy(Action, const BarState&);
    bool paste(Action, const BarState&);
    bool search(Action, const BarState&);
    bool fixInClaudeCode(Action, const BarState&);
    bool phone(Action, const BarState&);
    bool whatsApp(Action, const BarState&);
    bool file(Action, const BarState&);
    bool define(Action, const BarState&);
    bool clipboard(Action, const BarState&);
    bool share(Action, const BarState&);
    bool note(Action, const BarState&);

    bool open(const QUrl& url, const QString& fileType = {});
    // Opens the URL and hides the bar; a scheme nothing handles leaves a note instead.
    void openAndHide(const std::optional<QUrl>& url);
    // Logs why an action failed and shows it as the bar's note, or as `result` in place of
    // the rows. `why` never holds the selection's text.
    void failed(const QString& why, const std::optional<QString>& result = std::nullopt);
    // The query in the chosen search engine.
    void searchFor(const QString& query);

    QCoro::Task<> lookUpCoordinates(QString address, uint64_t generation);
    QCoro::Task<> runToDo(QString title, std::optional<Instant> due, bool hasTime, uint64_t generation);
    QCoro::Task<> runTimer(int64_t seconds, uint64_t generation);
    QCoro::Task<> runSaveNote(QString text, uint64_t generation);
    QCoro::Task<> runFileAction(Action action, QString path, uint64_t generation);
    void handOver(Action action, const Files::Found& file, const QString& selection);
    bool addContact(const ResultRow& row, const RowKind::Contact& contact);

    Context c_;
    BarSurface& bar_;
    AiRuns& runs_;
    // Lives as long as the actions: what waits checks it.
    Lifetime life_;
    // The timers started from the bar, made at the first.
    std::shared_ptr<Timers> timers_;
};
