// The one entry of every bar action (perform) and the operations behind the actions that
// do their work here: links and schemes handed to the desktop, result rows and notes,
// keys, calendar files, to-dos, timers, files, notes, contact cards and sharing. Every
// step that waits applies its result only to the bar it was started for.

#include "bar/BarController.h"

#include <QDir>
#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>

#include <cmath>
#include <memory>

#include "actions/Transforms.h"
#include "base/OffThread.h"
#include "classifier/Everyday.h"
#include "classifier/Preview.h"
#include "claude/ClaudeSessions.h"
#include "desktop/Clipboard.h"
#include "desktop/Keystroke.h"
#include "desktop/Notifier.h"
#include "desktop/Opener.h"
#include "desktop/Pasteboard.h"
#include "desktop/SoundCue.h"
#include "desktop/TaskList.h"
#include "desktop/Workspace.h"
#include "features/ClipboardHistory.h"
#include "features/Files.h"
#include "features/HandedFiles.h"
#include "features/Notes.h"
#include "features/Places.h"
#include "features/Sharing.h"
#include "features/Tasks.h"
#include "features/Timers.h"
#include "model/BriselModel.h"
#include "model/Parts.h"
#include "records/ICS.h"
#include "records/Records.h"
#include "text/Num.h"

namespace {

// The length goes along with the pointer because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ICU and Qt both hold UTF-16, so the units are copied as they are, with no conversion. The copy
// outlives the ICU string.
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
    // Three letters and the terminator.
    UChar code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucurr_forLocale(icu::Locale::getDefault().getName(), code, 4, &status);
    if (U_FAILURE(status) || n != 3) return QStringLiteral("USD");
    return QString(reinterpret_cast<const QChar*>(code), 3);
}

// Uses the short time style of ICU's default locale and default time zone. The caller of
// createTimeInstance() owns the format it returns, hence the unique_ptr; without a format the text
// is empty.
QString shortTime(Instant at) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(Instants::toUDate(at), text);
    return qs(text);
}

// runSaveNote() knows a saved note only by the first words of the line it gets back. A success
// line worded differently would still be shown, but without the sound cue.
bool isSaved(const QString& line) {
    return line.startsWith(QStringLiteral("Saved to "));
}

} // namespace

// Without a bar state this does nothing. It does not compare generations, so a coroutine must do
// that itself after a wait, or its note would land on a later bar.
void BarController::setNote(const QString& note) {
    if (!state_) return;
    state_->note = note;
    render();
}

// False both when there is no opener service and when the opener declines the URL, so callers need
// one failure note for the two cases.
bool BarController::open(const QUrl& url, const QString& fileType) {
    Opener* opener = model_.services().opener;
    return opener && opener->open(url, fileType);
}

// Tries three routes in a fixed order: AI actions, then edits that replace the selection with a
// changed text, then dispatch() for the rest. An edit action that yields no text falls through to
// dispatch(), where the default case closes the bar.
void BarController::perform(Action action) {
    if (!state_ || state_->text.isEmpty()) return;
    // A copy, because hide() drops the state while the steps below still read its text and kind.
    const BarState state = *state_;
    model_.services().log->line(QStringLiteral("Brisel: %1 was pressed.").arg(qs(action.label())));
    // The ask field counts a question when it is sent; the two panels are no use.
    if (action != Action::clipboard && action != Action::share && action != Action::aiAsk)
        model_.countUse(action.id(), state.appID);
    if (action.isAI()) {
        runAI(action, state.text);
        return;
    }
    if (auto edited = action.edit(state.text.toStdString())) {
        replace(QString::fromStdString(*edited));
        return;
    }
    dispatch(action, state);
}

// `state` must not be a reference to the live state: `kind` and `text` point into it and are still
// read after hide(). A case returns when the payload fits its action and breaks when it does not,
// which leads to the hide() at the end.
void BarController::dispatch(Action action, const BarState& state) {
    const Services& s = model_.services();
    const Kind& kind = state.kind;
    const QString& text = state.text;
    // Opens the URL and hides the bar; a scheme nothing handles leaves a note instead.
    const auto openAndHide = [&](const std::optional<QUrl>& url) {
        // A missing, invalid or scheme-less URL skips the opening and closes the bar without a
        // note; only a well-formed link that was declined keeps the bar up to show one.
        if (url && url->isValid() && !url->scheme().isEmpty() && !open(*url)) {
            setNote(noHandler(*url));
            return;
        }
        hide();
    };
    const auto search = [&](const QString& query) {
        const auto address = Transforms::searchURL(query.toStdString(), model_.searchEngine());
        openAndHide(address ? std::optional<QUrl>(QUrl(qs(*address), QUrl::StrictMode)) : std::nullopt);
    };
    // Read once, so that placing a time on a day and choosing the zone offset refer to the same
    // moment.
    const Instant now = s.clock->now();

    switch (action) {
    case Action::openLink:
        // Strict parsing makes a malformed address invalid instead of letting Qt repair it, so
        // what is opened is what was detected.
        if (auto p = kind.as<Kind::Url>()) return openAndHide(QUrl(qs(p->url), QUrl::StrictMode));
        break;
    case Action::cleanLink:
        if (auto p = kind.as<Kind::Url>())
            return showResults({row(QStringLiteral("Clean"), qs(Transforms::cleanLink(p->url)), true)},
                               std::nullopt);
        break;
    case Action::newMail:
        if (auto p = kind.as<Kind::Email>()) {
            const auto address = Transforms::mailURL(p->address);
            return openAndHide(address ? std::optional<QUrl>(QUrl(qs(*address), QUrl::StrictMode))
                                       : std::nullopt);
        }
        break;
    case Action::colorFormats:
        if (auto p = kind.as<Kind::Color>()) {
            std::vector<ResultRow> rows;
            for (const auto& [name, value] : p->formats.all())
                rows.push_back(row(qs(name), qs(value), true));
            return showResults(std::move(rows), std::nullopt);
        }
        break;
    case Action::addToCalendar:
    case Action::addToDo: {
        // A date payload says whether it carries a clock time. A bare time always does, so
        // `hasTime` keeps its initial true there.
        std::optional<Instant> at;
        bool hasTime = true;
        if (auto p = kind.as<Kind::Date>()) {
            at = p->date;
            hasTime = p->hasTime;
        } else if (auto t = kind.as<Kind::Time>()) {
            at = t->time.instant(now);
            // A time whose day cannot be placed does nothing at all.
            if (!at) return;
        } else {
            break;
        }
        const QString title = qs(ICS::title(text.toStdString()));
        // The calendar takes an all-day flag, the reverse of `hasTime`: a date without a clock
        // time passes true. The final false lets the bar close once the file is handed over.
        if (action == Action::addToCalendar)
            addToCalendar(title, *at, !hasTime, false);
        else
            addToDo(title, at, hasTime);
        return;
    }
    case Action::timeZones:
        if (auto p = kind.as<Kind::Time>()) {
            const auto at = p->time.instant(now);
            if (!at) return;
            const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
            std::vector<ResultRow> rows{row(QStringLiteral("Here"), qs(Detector::clock(*at, *here)), false)};
            int32_t raw = 0, dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            // The two offsets come back in milliseconds: the zone's standard distance from UTC and
            // the daylight saving on top of it.
            here->getOffset(Instants::toUDate(now), false, raw, dst, status);
            // The sum decides, not `raw` alone. In London `raw` is 0, but summer time adds
            // 3,600,000, so the UTC row appears; in winter the sum is 0 and the row would only
            // repeat the first.
            if (U_SUCCESS(status) && raw + dst != 0) {
                const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
                rows.push_back(row(QStringLiteral("UTC"), qs(Detector::clock(*at, *utc)), false));
            }
            return showResults(std::move(rows), std::nullopt);
        }
        break;
    case Action::convertMoney:
        if (auto p = kind.as<Kind::Money>()) {
            const QString code = qs(p->code);
            // The target must differ from the source, or the search would convert a currency to
            // itself. With EUR as the local currency, an amount in GBP goes to EUR and one in EUR
            // goes to USD; with USD as the local currency, an amount in USD goes to EUR.
            QString target = localCurrency();
            if (target == code)
                target = code == QStringLiteral("USD") ? QStringLiteral("EUR") : QStringLiteral("USD");
            return search(qs(Num::format(p->amount)) + ' ' + code + QStringLiteral(" to ") + target);
        }
        break;
    case Action::unitResult:
        if (auto p = kind.as<Kind::Unit>())
            return showResults({row(QStringLiteral("Result"), qs(p->result.text()), true)}, std::nullopt);
        break;
    case Action::calcResult:
        if (auto p = kind.as<Kind::Math>())
            return showResults({row(QStringLiteral("Result"), qs(Num::format(p->value)), true)},
                               std::nullopt);
        break;
    case Action::timer:
        if (auto p = kind.as<Kind::Duration>()) return startTimer(p->seconds);
        break;
    case Action::openMaps:
    case Action::directions:
        if (auto p = kind.as<Kind::Address>())
            return openAndHide(Places::mapURL(qs(p->address), action == Action::directions));
        break;
    case Action::coordinates:
        if (auto p = kind.as<Kind::Address>()) {
            setNote(QStringLiteral("Finding it\u2026"));
            // The current generation goes along, so the answer can be matched to this bar when it
            // arrives.
            lookUpCoordinates(qs(p->address), generation_);
            return;
        }
        break;
    case Action::readingTime:
        if (auto p = kind.as<Kind::Long>()) {
            // Rounds up at 150 words a minute: 150 words give 299 / 150 = 1 minute, 151 give 300 /
            // 150 = 2, and no words give 0.
            const int64_t minutes = (p->words + 149) / 150;
            return showResults({}, QStringLiteral("%1 words \u00B7 %2 \u00B7 %3 min to read aloud")
                                       .arg(p->words)
                                       .arg(qs(Detector::readingTime(p->words)))
                                       .arg(minutes));
        }
        break;
    case Action::cut:
        // Hidden before the chord is sent, so that any focus the bar took is back with the source
        // application when the key arrives. Paste below keeps the same order.
        hide();
        s.keystroke->command(Keystroke::keyX);
        return;
    case Action::copy: {
        // The clipboard is filled from the held text, not by a copy chord to the application, so
        // the hint below can travel in the same item as the text.
        PasteItem item;
        item.entries.emplace_back(QStringLiteral("text/plain"), text.toUtf8());
        // Copied out of a password manager: clipboard histories must skip it.
        if (state.appID && model_.aiBlockedApps().contains(*state.appID))
            item.entries.emplace_back(Clipboard::passwordManagerHint, QByteArrayLiteral("secret"));
        s.pasteboard->write({std::move(item)});
        s.feedback->done();
        hide();
        return;
    }
    case Action::paste:
        hide();
        s.keystroke->command(Keystroke::keyV);
        return;
    case Action::search:
        return search(text);
    case Action::fixInClaudeCode:
        return parts_.claudeSessions().sendToClaudeCode(text, true);
    case Action::call:
    case Action::message:
        if (auto p = kind.as<Kind::Phone>()) {
            const QUrl url((action == Action::call ? QStringLiteral("tel:") : QStringLiteral("sms:")) +
                               qs(p->number),
                           QUrl::StrictMode);
            return openAndHide(url);
        }
        break;
    case Action::whatsApp:
        if (auto p = kind.as<Kind::Phone>()) {
            // wa.me links take the international number as bare digits, so the plus sign, spaces
            // and dashes are dropped: "+1 555-0100" becomes "15550100".
            QString digits;
            for (const QChar c : qs(p->number))
                if (c >= '0' && c <= '9') digits += c;
            return openAndHide(QUrl(QStringLiteral("https://wa.me/") + digits, QUrl::StrictMode));
        }
        break;
    case Action::revealFile:
    case Action::openInEditor:
        if (auto p = kind.as<Kind::Path>()) {
            runFileAction(action, qs(p->path), generation_);
            return;
        }
        break;
    case Action::define:
        if (auto p = kind.as<Kind::Word>()) {
            const QString word = qs(p->word);
            // Percent-encoding keeps a character of the word, such as a slash or a question mark,
            // from being read as part of the link's syntax.
            const QUrl url(QStringLiteral("dict://") + QString::fromLatin1(QUrl::toPercentEncoding(word)),
                           QUrl::StrictMode);
            // Few desktops have a dictionary for dict: links; the web has one for every word.
            if (url.isValid() && s.opener && s.opener->handles(url)) return openAndHide(url);
            return search(QStringLiteral("define ") + word);
        }
        break;
    case Action::clipboard:
        parts_.clipboardHistory().showClipboard();
        return;
    case Action::share:
        return showShare(text);
    case Action::saveNote:
        return saveNote(text);
    default:
        break;
    }
    // A payload of another kind, or an edit that gave nothing.
    hide();
}

// The address is taken by value because the coroutine outlives the caller's string. The bar is
// reached through `parts` after the wait, and only once the model is known to exist.
QCoro::Task<> BarController::lookUpCoordinates(QString address, uint64_t generation) {
    const QPointer<BriselModel> model(&model_);
    Parts* parts = &parts_;
    const Services& s = model_.services();
    std::optional<QString> found;
    // Without a web service `found` stays empty and the bar shows the same line as for an address
    // that was not found.
    if (s.web) found = co_await Places::coordinates(*s.web, *s.settings, address);
    // The order of the tests matters: the pointer is null once the model is destroyed, and then
    // nothing behind it may be touched. A changed generation means that the bar now serves
    // something else, so the answer is dropped.
    if (!model || parts->bar().generation() != generation) co_return;
    if (found)
        showResults({row(QStringLiteral("Lat, long"), *found, true)}, std::nullopt);
    else
        showResults({}, QStringLiteral("Could not find that address on the map."));
}

// Writes the event to an .ics file and opens it with the desktop's calendar application. True
// means that the file was handed over, not that the user saved the event there.
bool BarController::addToCalendar(const QString& title, Instant start, bool allDay, bool keepBar) {
    const Services& s = model_.services();
    const Instant now = s.clock->now();
    const std::string ics = ICS::event(title.toStdString(), start, allDay, now, Records::newUuid());
    const auto path = HandedFiles::write(QStringLiteral(".ics"), QByteArray::fromStdString(ics), now);
    // With the bar kept, the other extracted rows stay.
    const auto fail = [&](const QString& note) {
        if (keepBar)
            setNote(note);
        else
            showResults({}, note);
        return false;
    };
    if (!path) return fail(QStringLiteral("Could not create the event."));
    if (!open(QUrl::fromLocalFile(*path), QStringLiteral("text/calendar")))
        return fail(QStringLiteral("No application on this computer opens calendar files."));
    // Hidden only after the file was opened, since a failure needs the bar to show its line in.
    if (!keepBar) hide();
    return true;
}

// No row id is passed: this to-do comes from the whole selection, so there is no row to mark.
void BarController::addToDo(const QString& title, std::optional<Instant> due, bool hasTime) {
    runToDo(title, due, hasTime, std::nullopt, generation_);
}

QCoro::Task<> BarController::runToDo(QString title, std::optional<Instant> due, bool hasTime,
                                     std::optional<QString> rowId, uint64_t generation) {
    const QPointer<BriselModel> model(&model_);
    const Services& s = model_.services();
    const TaskTarget target = model_.taskTarget();
    TodoOutcome outcome;
    if (target == TaskTarget::reminders) {
        setNote(QStringLiteral("Adding to the task list\u2026"));
        // No co_await inside a conditional expression: GCC 12 mishandles its temporaries.
        if (TaskList* tasks = s.tasks) {
            outcome = co_await tasks->add(title, due, hasTime);
            // Checked straight after the wait: the code below reads members that must not be
            // touched once the model is gone.
            if (!model) co_return;
        } else {
            outcome = TodoOutcome{false, NoTaskList::missing};
        }
    } else {
        outcome = s.opener ? Tasks::add(*s.opener, title, due, hasTime, target)
                           : TodoOutcome{false, QStringLiteral("Nothing on this computer opens links.")};
    }
    // The to-do itself is not taken back when the bar has changed meanwhile; only the mark and the
    // note are dropped.
    if (generation_ != generation) co_return;
    // Marked before the note is set, because setNote() renders and so draws the row as added in
    // the same pass.
    if (outcome.added && rowId) markAdded(*rowId, generation);
    setNote(outcome.line);
}

// Does not render, so the caller must do so afterwards. The generation keeps the mark off a later
// bar.
void BarController::markAdded(const QString& rowId, uint64_t generation) {
    if (!state_ || generation_ != generation) return;
    state_->added.insert(rowId);
}

void BarController::startTimer(int64_t seconds) {
    runTimer(seconds, generation_);
}

// A timer is not tied to the bar that started it: a changed generation silences the messages, but
// the timer is still set. A destroyed model, in contrast, ends the coroutine after either wait.
QCoro::Task<> BarController::runTimer(int64_t seconds, uint64_t generation) {
    const QPointer<BriselModel> model(&model_);
    const Services& s = model_.services();
    // The && stops before the wait when there is no notifier, which then counts as no server.
    const bool up = s.notifier && co_await s.notifier->available();
    if (!model) co_return;
    if (!up) {
        s.log->line(QStringLiteral("Brisel: no notification server answers; the timer was not set."));
        if (generation_ == generation)
            showResults({}, QStringLiteral("Timers need desktop notifications, and none answer here."));
        co_return;
    }
    // Fixed before the hand-off, so the time shown and the fallback timer agree, and a slow
    // hand-off does not push the fallback back. A 90-second timer confirmed at 10:00:00 ends at
    // 10:01:30.
    const Instant end = s.clock->now() + std::chrono::seconds(seconds);
    const QString body = qs(Detector::durationText(seconds)) + QStringLiteral(" timer finished.");
    // The user manager rings it even after Brisel quits; kept here only without one.
    const bool handed = co_await Timers::handOff(std::chrono::seconds(seconds), body);
    if (!model) co_return;
    if (!handed) {
        // Made when first needed and kept as a member, because the timer must outlive this
        // coroutine. Later fallback timers share the same object.
        if (!timers_) timers_ = std::make_shared<Timers>(*s.notifier, *s.clock, *s.log);
        timers_->start(end, body);
    }
    if (generation_ == generation)
        showResults({}, handed ? QStringLiteral("Timer set, ends at %1.").arg(shortTime(end))
                               : QStringLiteral("Timer set, ends at %1; it rings only while Brisel runs.")
                                     .arg(shortTime(end)));
}

QCoro::Task<> BarController::runFileAction(Action action, QString path, uint64_t generation) {
    const QPointer<BriselModel> model(&model_);
    QStringList folders;
    // The folders the sessions work in go into the candidates along with the home folder; a
    // session without one adds nothing.
    for (const ClaudeSession& session : model_.sessions())
        if (session.cwd) folders << *session.cwd;
    // Held in a local: g++ 12 destroys a prvalue argument of an awaited coroutine twice.
    const QStringList candidates = Files::candidates(path, folders, QDir::homePath());
    const auto found = co_await Files::resolve(candidates);
    if (!model || generation_ != generation) co_return;
    if (!found) {
        setNote(QStringLiteral("No such file on this computer."));
        co_return;
    }
    // The selected text goes along with the resolved file because handOver() reads the line number
    // from it.
    handOver(action, *found, path);
}

// The order of the attempts is the rule here: reveal when asked, then the editor, then reveal for
// files that must not be opened, and the default application last. A step that takes the file
// hides the bar; if the last one fails, the bar stays up with a note.
void BarController::handOver(Action action, const Files::Found& file, const QString& selection) {
    const Services& s = model_.services();
    const QString type = Files::typeOf(file);
    if (action == Action::revealFile) {
        s.workspace->reveal(file.path);
        hide();
        return;
    }
    // The editor only shows a file, whatever it is, so it comes first.
    if (s.opener && s.opener->appName(Files::editorId)) {
        const auto line = Everyday::pathAndLine(selection.toStdString()).line;
        // When no editor URL can be made or the editor link is declined, control falls through to
        // the checks below, so the default application is still tried.
        if (auto url = Files::editorURL(file.path, line); url && open(*url)) {
            hide();
            return;
        }
    }
    // A program, script or desktop entry would run if its default application opened it.
    if (Files::mustReveal(file, type)) {
        s.workspace->reveal(file.path);
        hide();
        return;
    }
    // Opens with the same type that mustReveal() has just judged, so the check and the opening
    // cannot disagree about what the file is.
    if (!open(QUrl::fromLocalFile(file.path), type)) {
        setNote(
            QStringLiteral("No application on this computer opens %1.").arg(QFileInfo(file.path).fileName()));
        return;
    }
    hide();
}

void BarController::saveNote(const QString& text) {
    runSaveNote(text, generation_);
}

// Each target ends in a single line of text, which decides the cue and becomes the note. Whatever
// depends on the bar, such as the source application, is read before the first wait, while the
// state still belongs to this text.
QCoro::Task<> BarController::runSaveNote(QString text, uint64_t generation) {
    const QPointer<BriselModel> model(&model_);
    const Services& s = model_.services();
    std::optional<QString> source;
    // `source` stays empty when the application is unknown, there is no opener or the opener has
    // no name for it; the note is then saved without one.
    if (state_ && state_->appID && s.opener)
        if (auto name = s.opener->appName(*state_->appID)) source = name->remove(QStringLiteral(".app"));
    const QString date = Notes::dateText(s.clock->now());
    QString line;
    switch (model_.notesTarget()) {
    case NotesTarget::appleNotes: // not on this desktop: the Markdown file keeps the note
    case NotesTarget::markdown: {
        const QString folder = Notes::documentsFolder();
        // A local, not a temporary argument: g++ 12 mishandles those in awaited coroutines.
        const std::function<QString()> work = [=] {
            // The closure holds copies only, so the work can run off the main thread without
            // touching the bar or the model.
            return Notes::addToMarkdown(text, source, date, folder);
        };
        // An answer arrives as a finished line, whether the saving worked or not. An empty result
        // means that none came in time, and the text below stands in for it.
        const auto saved = co_await boundedOffThread<QString>(work, std::chrono::seconds(10));
        if (!model) co_return;
        line =
            saved.value_or(QStringLiteral("Could not save the note: the documents folder did not answer."));
        break;
    }
    case NotesTarget::obsidian:
        line = s.opener ? Notes::addToObsidian(*s.opener, text, source, model_.obsidianVault(), date)
                        : QStringLiteral("Obsidian is not installed.");
        break;
    case NotesTarget::notion:
        // Shown now because the request below can take a while. Nothing has been awaited on this
        // path yet, so the bar is still the one that asked.
        setNote(QStringLiteral("Saving to Notion\u2026"));
        if (!s.web) {
            line = QStringLiteral("Could not reach Notion: no network.");
            break;
        }
        line = co_await Notes::addToNotion(*s.web, *s.secrets, *s.settings, text, source, model_.notionPage(),
                                           date);
        if (!model) co_return;
        break;
    }
    // The cue says the note is saved: a failure gets none.
    if (isSaved(line)) s.feedback->done();
    // The note was written whatever the bar does now, so the cue above sounds even after a change
    // of selection, while the line appears only in the bar that asked.
    if (generation_ == generation) setNote(line);
}

// A second press closes the panel through toggle(). Otherwise the services are worked out anew for
// the current text on each opening.
void BarController::showShare(const QString& text) {
    if (!state_) return;
    if (state_->open == BarState::Sub::share) return toggle(BarState::Sub::share);
    const Services& s = model_.services();
    state_->shareServices = s.opener ? Sharing::services(*s.opener, text) : QStringList();
    state_->open = BarState::Sub::share;
    // Set directly, not through setNote(), so the one render() below draws the open panel and its
    // note together.
    if (state_->shareServices.isEmpty())
        state_->note = QStringLiteral("Nothing on this computer can share text.");
    render();
}

void BarController::shareWith(int service) {
    // `service` is an index into the list stored by showShare(); one outside the list is ignored.
    if (!state_ || service < 0 || service >= state_->shareServices.size()) return;
    if (state_->shareServices[service] != Sharing::email) return;
    const auto url = Sharing::mailURL(state_->text);
    if (!url || !open(*url)) {
        setNote(QStringLiteral("Nothing on this computer can share text."));
        return;
    }
    setPinned(false);
    hide();
}

// Events and contacts finish at once, so their rows are marked and drawn here. A to-do may have to
// wait, so it takes the row id and generation along and runToDo() marks the row itself. Rows of
// other kinds do nothing.
void BarController::add(const ResultRow& row) {
    const uint64_t generation = generation_;
    const QString id = row.id();
    if (auto event = std::get_if<RowKind::Event>(&row.kind.value)) {
        // The bar is kept because other rows may still be wanted. After a failure the note is
        // already set and the row stays unmarked.
        if (!addToCalendar(row.value, event->start, event->allDay, true)) return;
        markAdded(id, generation);
        model_.services().feedback->done();
        render();
    } else if (auto todo = std::get_if<RowKind::Todo>(&row.kind.value)) {
        runToDo(row.value, todo->due, todo->hasTime, id, generation);
    } else if (auto contact = std::get_if<RowKind::Contact>(&row.kind.value)) {
        if (!addContact(row, *contact)) return;
        markAdded(id, generation);
        render();
    }
}

// Works like addToCalendar() with the bar kept: true means that an application took the card, and
// a failure leaves a note beside the rows.
bool BarController::addContact(const ResultRow& row, const RowKind::Contact& contact) {
    const QString card = Notes::vCard(row.value, contact.email, contact.phone);
    const auto path =
        HandedFiles::write(QStringLiteral(".vcf"), card.toUtf8(), model_.services().clock->now());
    if (!path) {
        setNote(QStringLiteral("Could not create the contact card."));
        return false;
    }
    if (!open(QUrl::fromLocalFile(*path), QStringLiteral("text/vcard"))) {
        setNote(QStringLiteral("No application on this computer opens contact cards."));
        return false;
    }
    return true;
}
