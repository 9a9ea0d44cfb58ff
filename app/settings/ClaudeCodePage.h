#pragma once
// The Claude Code page: the alert cards, who answers permission requests, the hooks and
// the known sessions.

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "model/ClaudeSession.h"
#include "model/Services.h"
#include "settings/SettingsPage.h"

namespace Kit {
class Card;
class Note;
class Pill;
class Row;
class RowText;
class Segmented;
class Switch;
} // namespace Kit

class LiveState;
class SettingsCommands;

#include <cstdint>
#include <functional>

class Applications;
class Clock;

class ClaudeCodePage : public SettingsPage {
    Q_OBJECT
  public:
    // What the page asks of the platform: the hooks file, the clock of the session rows, and
    // the sessions' applications.
    struct Desktop {
        HookSetup& hooks;
        Clock& clock;
        Applications& applications;
        std::function<bool(int32_t pid)> processRuns;
    };
    ClaudeCodePage(BriselModel& model, const LiveState& live, SettingsCommands& commands, Desktop desktop,
                   QWidget* parent = nullptr);
    void refresh() override;

    struct HookTexts {
        QString status, button;
        bool go;
    };
    static HookTexts hookTexts(HookSetup::Status status);
    // "Needs you · 5 minutes ago", in the user's locale.
    static QString sessionText(const ClaudeSession& session, Instant now);
    // The session rows shown, by id, in order.
    QStringList sessionRows() const;
    // A short name for another tool's hook command: the folder after "Application
    // Support", ".local/share" or ".config", else the first word of the last piece.
    static QString hookName(const QString& command);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const LiveState& live_;
    SettingsCommands& commands_;
    Desktop desktop_;
    Kit::Switch* alerts_;
    Kit::RowText* answerText_;
    Kit::Segmented* answer_;
    Kit::RowText* hooksText_;
    Kit::Pill* install_;
    Kit::Pill* remove_;
    Kit::Note* note_;
    // Another tool's permission hook, or the one parked: read from Claude Code's settings
    // file when the page shows and after each hook command, never at every model update.
    Kit::Row* otherRow_;
    Kit::RowText* otherText_;
    Kit::Pill* otherButton_;
    std::vector<QString> others_;
    bool parked_ = false;
    std::optional<QString> hooksReadAt_;
    void readOtherHooks();
    Kit::Card* sessions_;
    Kit::Row* noSessions_;
    struct SessionRow {
        Kit::Row* row;
        Kit::RowText* text;
    };
    std::map<QString, SessionRow> rows_;
    QStringList order_;
};
