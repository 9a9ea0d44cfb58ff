/*
 * Turns a pressed action into its effect on the shown selection. perform sends AI actions to the
 * runs and local edits to the bar's replace; the rest goes through a table of member handlers,
 * which read the payload they need from the state's kind and return false when it is another kind.
 * A handler opens an address, shows rows or a note, sends a key, or starts a coroutine for work
 * that waits. Such a coroutine is given the bar's generation at the start. After a wait it first
 * checks that this object still lives, then compares generations before it draws, so a late answer
 * does not land on a newer bar.
 */
#include "bar/BarActions.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>

#include <array>
#include <cmath>
#include <memory>

#include "actions/Transforms.h"
#include "bar/AiRuns.h"
#include "bar/BarSurface.h"
#include "base/OffThread.h"
#include "classifier/Everyday.h"
#include "classifier/Preview.h"
#include "claude/SessionStarter.h"
#include "desktop/Clipboard.h"
#include "desktop/Keystroke.h"
#include "desktop/Notifier.h"
#include "desktop/Opener.h"
#include "desktop/Pasteboard.h"
#include "desktop/SoundCue.h"
#include "desktop/TaskList.h"
#include "desktop/Workspace.h"
#include "features/BarClips.h"
#include "features/Files.h"
#include "features/HandedFiles.h"
#include "features/Notes.h"
#include "features/Places.h"
#include "features/Sharing.h"
#include "features/Tasks.h"
#include "features/Timers.h"
#include "model/BriselModel.h"
#include "records/ICS.h"
#include "records/Records.h"
#include "text/Num.h"

namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ICU and Qt both store UTF-16, so the code units are taken over unchanged. The QString makes its
// own copy, and the ICU string may go away afterwards.
QString qs(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

ResultRow row(const QString& label, const QString& value, bool canInsert) {
    ResultRow r;
    r.label = label;
    r.value = value;
    r.canInsert = canInsert;
    return r;
}

QString noHandler(const QUrl& url) {
    return QStringLiteral("Nothing on this computer opens %1: links.").arg(url.scheme());
}

// The currency of ICU's default locale; "USD" when it has none.
QString localCurrency() {
    // Three letters and the closing zero.
    UChar code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucurr_forLocale(icu::Locale::getDefault().getName(), code, 4, &status);
    // A currency code has exactly three letters, so another length counts as no answer, just like
    // an ICU error.
    if (U_FAILURE(status) || n != 3) return QStringLiteral("USD");
    return QString(reinterpret_cast<const QChar*>(code), 3);
}

// The time of day in ICU's default locale and time zone; empty when ICU cannot make a formatter.
QString shortTime(Instant at) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(Instants::toUDate(at), text);
    return qs(text);
}

// Tells a saved note from a failed one by the wording of its line, since Notes reports both as
// plain text. A success line must keep this beginning, or runSaveNote logs it as a warning and
// plays no cue.
bool isSaved(const QString& line) {
    return line.startsWith(QStringLiteral("Saved to "));
}

// Strict mode makes a malformed address an invalid QUrl instead of a repaired one. No address
// stays no address, and openAndHide treats both alike.
std::optional<QUrl> strict(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    return QUrl(qs(*address), QUrl::StrictMode);
}

} // namespace

BarActions::BarActions(Context context, BarSurface& bar, AiRuns& runs)
    : c_(context), bar_(bar), runs_(runs) {}

BarActions::~BarActions() = default;

// Gives the member function for an action, or null when the table has none. The table is built on
// the first call and stays for the program's life, so the returned pointer does not go stale.
const BarActions::Handler* BarActions::handlerOf(Action action) {
    // Actions without a handler are the AI actions and the local edits, which perform
    // hands on before the table.
    static const std::array<Handler, Action::kCount> table = [] {
        // The braces set every slot to null, which is what marks an action without a handler.
        std::array<Handler, Action::kCount> t{};
        const auto set = [&t](Action a, Handler h) { t[size_t(Action::Value(a))] = h; };
        set(Action::openLink, &BarActions::openLink);
        set(Action::cleanLink, &BarActions::cleanLink);
        set(Action::newMail, &BarActions::newMail);
        set(Action::colorFormats, &BarActions::colorFormats);
        set(Action::addToCalendar, &BarActions::dated);
        set(Action::addToDo, &BarActions::dated);
        set(Action::timeZones, &BarActions::timeZones);
        set(Action::convertMoney, &BarActions::convertMoney);
        set(Action::unitResult, &BarActions::unitResult);
        set(Action::calcResult, &BarActions::calcResult);
        set(Action::timer, &BarActions::timer);
        set(Action::openMaps, &BarActions::maps);
        set(Action::directions, &BarActions::maps);
        set(Action::coordinates, &BarActions::coordinates);
        set(Action::readingTime, &BarActions::readingTime);
        set(Action::cut, &BarActions::cut);
        set(Action::copy, &BarActions::copy);
        set(Action::paste, &BarActions::paste);
        set(Action::search, &BarActions::search);
        set(Action::fixInClaudeCode, &BarActions::fixInClaudeCode);
        set(Action::call, &BarActions::phone);
        set(Action::message, &BarActions::phone);
        set(Action::whatsApp, &BarActions::whatsApp);
        set(Action::revealFile, &BarActions::file);
        set(Action::openInEditor, &BarActions::file);
        set(Action::define, &BarActions::define);
        set(Action::clipboard, &BarActions::clipboard);
        set(Action::share, &BarActions::share);
        set(Action::saveNote, &BarActions::note);
        return t;
    }();
    const Handler& handler = table[size_t(Action::Value(action))];
    return handler ? &handler : nullptr;
}

// The order of the steps decides who gets the action: AI first, then local edits of the text, then
// the table. Without a shown bar or with an empty selection nothing happens, and no use is
// counted.
void BarActions::perform(Action action) {
    const std::optional<BarState>& shown = bar_.state();
    if (!shown || shown->text.isEmpty()) return;
    // A copy, because handlers hide or redraw the bar while they still read the state they were
    // given.
    const BarState state = *shown;
    c_.log.line(QStringLiteral("Brisel: %1 was pressed.").arg(qs(action.label())));
    // The ask field counts a question when it is sent; the two panels are no use.
    if (action != Action::clipboard && action != Action::share && action != Action::aiAsk)
        c_.model.countUse(action.id(), state.appID);
    if (action.isAI()) {
        runs_.runAI(action, state.text);
        return;
    }
    // An action that is no local edit gives no value here and goes on to the table.
    if (auto edited = action.edit(state.text.toStdString())) {
        bar_.replace(QString::fromStdString(*edited));
        return;
    }
    // A payload of another kind, or an edit that gave nothing.
    const Handler* handler = handlerOf(action);
    // True from a handler means it has settled what becomes of the bar, even if it left it open.
    // False, or no handler at all, hides it.
    if (!handler || !(this->**handler)(action, state)) bar_.hide();
}

bool BarActions::open(const QUrl& url, const QString& fileType) {
    return c_.opener.open(url, fileType);
}

// Logs the reason and tells the user. With a result text the rows give way to it; without one the
// reason itself becomes the note and the rows stay.
void BarActions::failed(const QString& why, const std::optional<QString>& result) {
    c_.log.warning(QStringLiteral("Brisel: ") + why);
    if (result)
        bar_.showResults({}, *result);
    else
        bar_.setNote(why);
}

// The bar stays up only when a usable address found no application, so that the note can be read.
// A missing, invalid or schemeless address just hides it.
void BarActions::openAndHide(const std::optional<QUrl>& url) {
    if (url && url->isValid() && !url->scheme().isEmpty() && !open(*url)) {
        failed(noHandler(*url));
        return;
    }
    bar_.hide();
}

void BarActions::searchFor(const QString& query) {
    openAndHide(strict(Transforms::searchURL(query.toStdString(), c_.model.searchEngine())));
}

bool BarActions::openLink(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Url>();
    if (!p) return false;
    openAndHide(QUrl(qs(p->url), QUrl::StrictMode));
    return true;
}

bool BarActions::cleanLink(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Url>();
    if (!p) return false;
    bar_.showResults({row(QStringLiteral("Clean"), qs(Transforms::cleanLink(p->url)), true)}, std::nullopt);
    return true;
}

bool BarActions::newMail(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Email>();
    if (!p) return false;
    openAndHide(strict(Transforms::mailURL(p->address)));
    return true;
}

bool BarActions::colorFormats(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Color>();
    if (!p) return false;
    std::vector<ResultRow> rows;
    for (const auto& [name, value] : p->formats.all())
        rows.push_back(row(qs(name), qs(value), true));
    bar_.showResults(std::move(rows), std::nullopt);
    return true;
}

// Serves both the calendar and the to-do button, for a date as well as for a bare time. The
// calendar wants the opposite flag: a date without a time has hasTime false and becomes an all-day
// event.
bool BarActions::dated(Action action, const BarState& state) {
    std::optional<Instant> at;
    bool hasTime = true;
    if (auto p = state.kind.as<Kind::Date>()) {
        at = p->date;
        hasTime = p->hasTime;
    } else if (auto t = state.kind.as<Kind::Time>()) {
        // A bare time has no day of its own, so it is placed on one relative to now.
        at = t->time.instant(c_.clock.now());
        // A time whose day cannot be placed does nothing at all.
        if (!at) return true;
    } else {
        return false;
    }
    const QString title = qs(ICS::title(state.text.toStdString()));
    if (action == Action::addToCalendar)
        addToCalendar(title, *at, !hasTime, false);
    else
        addToDo(title, at, hasTime);
    return true;
}

bool BarActions::timeZones(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Time>();
    if (!p) return false;
    const Instant now = c_.clock.now();
    const auto at = p->time.instant(now);
    if (!at) return true;
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    std::vector<ResultRow> rows{row(QStringLiteral("Here"), qs(Detector::clock(*at, *here)), false)};
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the date given is UTC, not local time. The two offsets come back in
    // milliseconds, for the moment now.
    here->getOffset(Instants::toUDate(now), false, raw, dst, status);
    // With a total offset of zero the UTC row would repeat the first one. In London in winter 0 +
    // 0 leaves it out; in summer 0 + 3600000 shows it. It is also left out when ICU reports an
    // error.
    if (U_SUCCESS(status) && raw + dst != 0) {
        const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
        rows.push_back(row(QStringLiteral("UTC"), qs(Detector::clock(*at, *utc)), false));
    }
    bar_.showResults(std::move(rows), std::nullopt);
    return true;
}

// Converts nothing itself: it words a query such as "EUR to USD" with the amount in front and
// leaves the rate to the search engine.
bool BarActions::convertMoney(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Money>();
    if (!p) return false;
    const QString code = qs(p->code);
    QString target = localCurrency();
    // Converting a currency into itself is pointless, so dollars go to euros and everything else
    // to dollars. An amount in EUR where EUR is also the local currency is searched "to USD".
    if (target == code)
        target = code == QStringLiteral("USD") ? QStringLiteral("EUR") : QStringLiteral("USD");
    searchFor(qs(Num::format(p->amount)) + ' ' + code + QStringLiteral(" to ") + target);
    return true;
}

bool BarActions::unitResult(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Unit>();
    if (!p) return false;
    bar_.showResults({row(QStringLiteral("Result"), qs(p->result.text()), true)}, std::nullopt);
    return true;
}

bool BarActions::calcResult(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Math>();
    if (!p) return false;
    bar_.showResults({row(QStringLiteral("Result"), qs(Num::format(p->value)), true)}, std::nullopt);
    return true;
}

bool BarActions::timer(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Duration>();
    if (!p) return false;
    startTimer(p->seconds);
    return true;
}

bool BarActions::maps(Action action, const BarState& state) {
    auto p = state.kind.as<Kind::Address>();
    if (!p) return false;
    openAndHide(Places::mapURL(qs(p->address), action == Action::directions));
    return true;
}

// The note shows at once, and the generation is taken now, at the press, so that the lookup can
// tell later whether this bar is still up.
bool BarActions::coordinates(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Address>();
    if (!p) return false;
    bar_.setNote(QStringLiteral("Finding it\u2026"));
    lookUpCoordinates(qs(p->address), bar_.generation());
    return true;
}

bool BarActions::readingTime(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Long>();
    if (!p) return false;
    // Whole minutes at 150 words each, rounded up: 150 words give 299 / 150 = 1, and 151 give 300
    // / 150 = 2.
    const int64_t minutes = (p->words + 149) / 150;
    bar_.showResults({}, QStringLiteral("%1 words \u00B7 %2 \u00B7 %3 min to read aloud")
                             .arg(p->words)
                             .arg(qs(Detector::readingTime(p->words)))
                             .arg(minutes));
    return true;
}

bool BarActions::cut(Action, const BarState&) {
    // Hidden before the key is sent: keys go to the window with the focus, which can be the bar's
    // own while its text field is open. paste keeps the same order.
    bar_.hide();
    c_.keystroke.command(Keystroke::keyX);
    return true;
}

bool BarActions::copy(Action, const BarState& state) {
    // One item carries the text and, where it applies, the hint. The applications excluded from AI
    // serve as the list of password managers here.
    PasteItem item;
    item.entries.emplace_back(QStringLiteral("text/plain"), state.text.toUtf8());
    // Copied out of a password manager: clipboard histories must skip it.
    if (state.appID && c_.model.aiBlockedApps().contains(*state.appID))
        item.entries.emplace_back(Clipboard::passwordManagerHint, QByteArrayLiteral("secret"));
    // Text and hint go out in a single write, so that a clipboard history does not see the text
    // without its hint.
    c_.pasteboard.write({std::move(item)});
    c_.cue.done();
    bar_.hide();
    return true;
}

bool BarActions::paste(Action, const BarState&) {
    bar_.hide();
    c_.keystroke.command(Keystroke::keyV);
    return true;
}

bool BarActions::search(Action, const BarState& state) {
    searchFor(state.text);
    return true;
}

// Returns true without touching the bar, so perform does not hide it.
bool BarActions::fixInClaudeCode(Action, const BarState& state) {
    c_.sessions.sendToClaudeCode(state.text, true);
    return true;
}

bool BarActions::phone(Action action, const BarState& state) {
    auto p = state.kind.as<Kind::Phone>();
    if (!p) return false;
    openAndHide(
        QUrl((action == Action::call ? QStringLiteral("tel:") : QStringLiteral("sms:")) + qs(p->number),
             QUrl::StrictMode));
    return true;
}

bool BarActions::whatsApp(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Phone>();
    if (!p) return false;
    QString digits;
    // wa.me links take digits alone, so the plus sign, spaces and brackets are dropped: "+1 (555)
    // 010-0199" becomes "15550100199".
    for (const QChar c : qs(p->number))
        if (c >= '0' && c <= '9') digits += c;
    openAndHide(QUrl(QStringLiteral("https://wa.me/") + digits, QUrl::StrictMode));
    return true;
}

bool BarActions::file(Action action, const BarState& state) {
    auto p = state.kind.as<Kind::Path>();
    if (!p) return false;
    runFileAction(action, qs(p->path), bar_.generation());
    return true;
}

bool BarActions::define(Action, const BarState& state) {
    auto p = state.kind.as<Kind::Word>();
    if (!p) return false;
    const QString word = qs(p->word);
    // Encoding keeps a space, slash or accent in the word from breaking the address: "café"
    // becomes "caf%C3%A9". The encoded form is plain ASCII, so reading it as Latin-1 loses
    // nothing.
    const QUrl url(QStringLiteral("dict://") + QString::fromLatin1(QUrl::toPercentEncoding(word)),
                   QUrl::StrictMode);
    // Few desktops have a dictionary for dict: links; the web has one for every word.
    if (url.isValid() && c_.opener.handles(url))
        openAndHide(url);
    else
        searchFor(QStringLiteral("define ") + word);
    return true;
}

bool BarActions::clipboard(Action, const BarState&) {
    showClipboard();
    return true;
}

// Works as a switch: with the clips panel open it closes it, otherwise it opens the panel afresh.
void BarActions::showClipboard() {
    const std::optional<BarState>& state = bar_.state();
    if (!state) return;
    if (state->open == BarState::Sub::clips) {
        bar_.toggle(BarState::Sub::clips);
        return;
    }
    // A search left from the last opening would hide clips, so it is cleared before the panel is
    // drawn.
    c_.clips.setClipSearch(QString());
    // Empties the rows and the note; the panel opens on the redraw after.
    bar_.showResults({}, std::nullopt);
    bar_.toggle(BarState::Sub::clips);
}

bool BarActions::share(Action, const BarState& state) {
    showShare(state.text);
    return true;
}

bool BarActions::note(Action, const BarState& state) {
    saveNote(state.text);
    return true;
}

// The address is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first wait. The other coroutines here do the same.
QCoro::Task<> BarActions::lookUpCoordinates(QString address, uint64_t generation) {
    const Lifetime::Guard life = life_.guard();
    const std::optional<QString> found = co_await Places::coordinates(c_.web, c_.settings, address);
    // The lifetime is tested first: bar_ is a member, and reading it after this object is gone
    // would be invalid. The same order holds after the other waits.
    if (!life || bar_.generation() != generation) co_return;
    if (found)
        bar_.showResults({row(QStringLiteral("Lat, long"), *found, true)}, std::nullopt);
    else
        failed(QStringLiteral("the map's geocoder found no coordinates."),
               QStringLiteral("Could not find that address on the map."));
}

// Writes the event to a file and hands that to the desktop's calendar application. True means that
// an application was opened for it, not that the user saved the event. keepBar is for add, whose
// bar still shows other rows.
bool BarActions::addToCalendar(const QString& title, Instant start, bool allDay, bool keepBar) {
    const Instant now = c_.clock.now();
    const std::string ics = ICS::event(title.toStdString(), start, allDay, now, Records::newUuid());
    const auto path = HandedFiles::write(QStringLiteral(".ics"), QByteArray::fromStdString(ics), now, {},
                                         HandedFiles::Name::uuidPrefix);
    // With the bar kept, the other extracted rows stay.
    const auto fail = [&](const QString& note) {
        c_.log.warning(QStringLiteral("Brisel: ") + note);
        if (keepBar)
            bar_.setNote(note);
        else
            bar_.showResults({}, note);
        return false;
    };
    if (!path) return fail(QStringLiteral("Could not create the event."));
    // The type is passed along with the file, so that the choice of application need not rest on
    // the file's ending.
    if (!open(QUrl::fromLocalFile(*path), QStringLiteral("text/calendar")))
        return fail(QStringLiteral("No application on this computer opens calendar files."));
    if (!keepBar) bar_.hide();
    return true;
}

void BarActions::addToDo(const QString& title, std::optional<Instant> due, bool hasTime) {
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its Task object. Hence the lifetime guard inside.
    runToDo(title, due, hasTime, bar_.generation());
}

QCoro::Task<> BarActions::runToDo(QString title, std::optional<Instant> due, bool hasTime,
                                  uint64_t generation) {
    const Lifetime::Guard life = life_.guard();
    // Read once, before any wait, so that a setting changed meanwhile does not split one to-do
    // between two targets.
    const TaskTarget target = c_.model.taskTarget();
    TodoOutcome outcome;
    if (target == TaskTarget::reminders) {
        bar_.setNote(QStringLiteral("Adding to the task list\u2026"));
        // No co_await inside a conditional expression: GCC 12 mishandles its temporaries.
        outcome = co_await c_.tasks.add(title, due, hasTime);
        if (!life) co_return;
    } else {
        // The other targets finish within this call, so no lifetime check is needed after it.
        outcome = Tasks::add(c_.opener, title, due, hasTime, target);
    }
    // The to-do has been tried by now; only the report is left. When the bar has moved on, the
    // outcome is neither drawn nor logged.
    if (bar_.generation() != generation) co_return;
    // A success names the to-do; only a failure's reason is logged.
    if (!outcome.added) c_.log.warning(QStringLiteral("Brisel: the to-do was not added: ") + outcome.line);
    bar_.setNote(outcome.line);
}

void BarActions::startTimer(int64_t seconds) {
    runTimer(seconds, bar_.generation());
}

// Once asked for, a timer is set even if the bar has moved on; the generation decides only whether
// a line is drawn about it.
QCoro::Task<> BarActions::runTimer(int64_t seconds, uint64_t generation) {
    const Lifetime::Guard life = life_.guard();
    // Asked first, since a timer without a notification server would have no way to ring.
    const bool up = co_await c_.notifier.available();
    if (!life) co_return;
    if (!up) {
        c_.log.warning(QStringLiteral("Brisel: no notification server answers; the timer was not set."));
        if (bar_.generation() == generation)
            bar_.showResults({}, QStringLiteral("Timers need desktop notifications, and none answer here."));
        co_return;
    }
    // Taken after the server has answered, so that this wait does not shorten the timer, and
    // before the handing over, so that the fallback timer and the message name the same end.
    const Instant end = c_.clock.now() + std::chrono::seconds(seconds);
    const QString body = qs(Detector::durationText(seconds)) + QStringLiteral(" timer finished.");
    // The user manager rings it even after Brisel quits; kept here only without one.
    const bool handed = co_await Timers::handOff(std::chrono::seconds(seconds), body);
    if (!life) co_return;
    if (!handed) {
        // Made at the first timer that needs it and then kept, so later ones share it.
        if (!timers_) timers_ = std::make_shared<Timers>(c_.notifier, c_.clock, c_.log);
        timers_->start(end, body);
    }
    if (bar_.generation() == generation)
        bar_.showResults({}, handed
                                 ? QStringLiteral("Timer set, ends at %1.").arg(shortTime(end))
                                 : QStringLiteral("Timer set, ends at %1; it rings only while Brisel runs.")
                                       .arg(shortTime(end)));
}

// Finds the file that the selected path means, then passes it to handOver. Unlike a timer, a file
// is not opened at all when the bar has moved on during the search.
QCoro::Task<> BarActions::runFileAction(Action action, QString path, uint64_t generation) {
    const Lifetime::Guard life = life_.guard();
    QStringList folders;
    // A relative path in the selection often belongs to a project, so the working folders of the
    // Claude Code sessions are searched along with the home folder. Sessions without a folder are
    // skipped.
    for (const ClaudeSession& session : c_.model.sessions())
        if (session.cwd) folders << *session.cwd;
    // Held in a local: g++ 12 destroys a prvalue argument of an awaited coroutine twice.
    const QStringList candidates = Files::candidates(path, folders, QDir::homePath());
    const auto found = co_await Files::resolve(candidates);
    if (!life || bar_.generation() != generation) co_return;
    if (!found) {
        failed(QStringLiteral("No such file on this computer."));
        co_return;
    }
    handOver(action, *found, path);
}

// Tries the ways to show a file in a fixed order: reveal when that was asked, then the editor,
// then reveal for files that could run, and last the default application. The check for files that
// could run must stay ahead of the last step.
void BarActions::handOver(Action action, const Files::Found& file, const QString& selection) {
    const QString type = Files::typeOf(file);
    if (action == Action::revealFile) {
        c_.workspace.reveal(file.path);
        bar_.hide();
        return;
    }
    // The editor only shows a file, whatever it is, so it comes first.
    if (c_.opener.appName(Files::editorId)) {
        // The line number is read from the selection as it was; the resolved file supplies only
        // the path.
        const auto line = Everyday::pathAndLine(selection.toStdString()).line;
        // If no editor address can be made, or nothing takes it, the file goes on to the steps
        // below.
        if (auto url = Files::editorURL(file.path, line); url && open(*url)) {
            bar_.hide();
            return;
        }
    }
    // A program, script or desktop entry would run if its default application opened it.
    if (Files::mustReveal(file, type)) {
        c_.workspace.reveal(file.path);
        bar_.hide();
        return;
    }
    if (!open(QUrl::fromLocalFile(file.path), type)) {
        // The file's name came from the selection: the log names its type.
        c_.log.warning(QStringLiteral("Brisel: no application opens files of type %1.").arg(type));
        bar_.setNote(
            QStringLiteral("No application on this computer opens %1.").arg(QFileInfo(file.path).fileName()));
        return;
    }
    bar_.hide();
}

void BarActions::saveNote(const QString& text) {
    runSaveNote(text, bar_.generation());
}

QCoro::Task<> BarActions::runSaveNote(QString text, uint64_t generation) {
    const Lifetime::Guard life = life_.guard();
    // Source and date are settled before the first wait, while the bar is still the one the note
    // was taken from. The name loses its ending: "Notes.app" becomes "Notes".
    std::optional<QString> source;
    if (const auto& state = bar_.state(); state && state->appID)
        if (auto name = c_.opener.appName(*state->appID)) source = name->remove(QStringLiteral(".app"));
    const QString date = Notes::dateText(c_.clock.now());
    QString line;
    switch (c_.model.notesTarget()) {
    case NotesTarget::appleNotes: // not on this desktop: the Markdown file keeps the note
    case NotesTarget::markdown: {
        const QString folder = Notes::documentsFolder();
        // A local, not a temporary argument: g++ 12 mishandles those in awaited coroutines.
        const std::function<QString()> work = [=] {
            // Works on copies alone and does not touch this object: it runs on another thread and
            // may still be busy when the ten seconds are over and the coroutine has gone on.
            return Notes::addToMarkdown(text, source, date, folder);
        };
        // No value means that the time ran out, for example on a network folder that hangs. A
        // failure inside the work comes back as a line of text.
        const auto saved = co_await boundedOffThread<QString>(work, std::chrono::seconds(10));
        if (!life) co_return;
        line =
            saved.value_or(QStringLiteral("Could not save the note: the documents folder did not answer."));
        break;
    }
    case NotesTarget::obsidian:
        // Finishes within the call, so there is no lifetime check here as in the two cases that
        // wait.
        line = Notes::addToObsidian(c_.opener, text, source, c_.model.obsidianVault(), date);
        break;
    case NotesTarget::notion:
        bar_.setNote(QStringLiteral("Saving to Notion\u2026"));
        line = co_await Notes::addToNotion(c_.web, c_.secrets, c_.settings, text, source,
                                           c_.model.notionPage(), date);
        if (!life) co_return;
        break;
    }
    // The cue says the note is saved: a failure gets none.
    if (isSaved(line))
        c_.cue.done();
    else
        c_.log.warning(QStringLiteral("Brisel: ") + line);
    // The cue and the log entry come even when the bar has moved on; only the note is tied to the
    // bar that asked.
    if (bar_.generation() == generation) bar_.setNote(line);
}

void BarActions::showShare(const QString& text) {
    const std::optional<BarState>& state = bar_.state();
    if (!state) return;
    // A second press closes the panel.
    if (state->open == BarState::Sub::share) return bar_.toggle(BarState::Sub::share);
    const QStringList services = Sharing::services(c_.opener, text);
    if (services.isEmpty())
        c_.log.warning(QStringLiteral("Brisel: nothing on this computer can share text."));
    // List, panel and note are set in one edit, so the panel is not drawn with an old list. It
    // opens even when the list is empty, and the note then says why.
    bar_.edit([&](BarState& st) {
        st.shareServices = services;
        st.open = BarState::Sub::share;
        if (st.shareServices.isEmpty()) st.note = QStringLiteral("Nothing on this computer can share text.");
    });
}

// The number is a position in the list that showShare stored, so it is checked against the list as
// it is now. Services other than mail are ignored.
void BarActions::shareWith(int service) {
    const std::optional<BarState>& state = bar_.state();
    if (!state || service < 0 || service >= state->shareServices.size()) return;
    if (state->shareServices[service] != Sharing::email) return;
    const auto url = Sharing::mailURL(state->text);
    if (!url || !open(*url)) {
        failed(QStringLiteral("Nothing on this computer can share text."));
        return;
    }
    // The pin is lifted before hiding, a step that the other actions here do not take.
    bar_.setPinned(false);
    bar_.hide();
}

void BarActions::add(const ResultRow& row) {
    // Marked before the add runs: a failure shows in the note, and the row stays marked.
    bar_.markAdded(row.id(), bar_.generation());
    // The row's own kind decides what is added. A row of another kind is marked and nothing more.
    if (auto event = std::get_if<RowKind::Event>(&row.kind.value)) {
        // On failure addToCalendar has already set the note, so neither the cue nor the redraw
        // follows.
        if (!addToCalendar(row.value, event->start, event->allDay, true)) return;
        c_.cue.done();
        bar_.render();
    } else if (auto todo = std::get_if<RowKind::Todo>(&row.kind.value)) {
        // Finishes later through runToDo, which reports in the note; hence no cue or redraw here.
        addToDo(row.value, todo->due, todo->hasTime);
    } else if (auto contact = std::get_if<RowKind::Contact>(&row.kind.value)) {
        // The result is not needed: a failure is already in the note, and the row is redrawn as
        // marked either way.
        addContact(row, *contact);
        bar_.render();
    }
}

// Hands the contact to the desktop as a card file, like an event. Both failures leave the rows in
// place and show only a note, so the remaining ones can still be added.
bool BarActions::addContact(const ResultRow& row, const RowKind::Contact& contact) {
    const QString card = Notes::vCard(row.value, contact.email, contact.phone);
    const auto path = HandedFiles::write(QStringLiteral(".vcf"), card.toUtf8(), c_.clock.now());
    if (!path) {
        failed(QStringLiteral("Could not create the contact card."));
        return false;
    }
    if (!open(QUrl::fromLocalFile(*path), QStringLiteral("text/vcard"))) {
        failed(QStringLiteral("No application on this computer opens contact cards."));
        return false;
    }
    return true;
}
