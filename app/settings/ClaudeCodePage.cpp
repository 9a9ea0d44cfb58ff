/*
 * Shows the alert settings, the state of the hooks and the known sessions, and passes clicks on to
 * the model, the settings commands or the desktop. refresh() draws from the model and the live
 * state and keeps session rows by id. Permission hooks of other programs are read from the hook
 * setup instead, when the page is shown and again when a hook command has left a new message. That
 * reading is kept in members, which the "Turn off" button consults when it is clicked.
 */
#include "settings/ClaudeCodePage.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "desktop/Applications.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"

namespace {

// The largest unit that fits, as people say it: "5 minutes ago", "yesterday".
QString relative(Instant then, Instant now) {
    // Negative for a time in the past, and the sign is kept because the formatter needs it. For
    // 300 seconds ago, seconds is -300 and away is 300, the minute step fits, and the amount of -5
    // reads "5 minutes ago".
    const double seconds = std::chrono::duration<double>(then - now).count();
    const double away = std::fabs(seconds);
    struct Step {
        double size;
        URelativeDateTimeUnit unit;
    };
    // Must run from large to small, as the first step that fits wins. Months count 30 days and
    // years 365, so 364 days ago comes out as 12 months.
    constexpr Step steps[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                              {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                              {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
    double amount = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : steps)
        if (away >= step.size) {
            // Cuts towards zero, so 119 seconds ago is still 1 minute and not 2.
            amount = std::trunc(seconds / step.size);
            unit = step.unit;
            break;
        }
    // ICU calls do nothing once the status holds an error, so one test after the last call covers
    // both.
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString out;
    format.format(amount, unit, out, status);
    if (U_FAILURE(status)) return {};
    // Both types are 16-bit UTF-16 units, so the cast is enough; QString copies them before `out`
    // goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

ClaudeCodePage::HookTexts ClaudeCodePage::hookTexts(HookSetup::Status status) {
    switch (status) {
    case HookSetup::Status::installed:
        return {QStringLiteral("Installed."), QStringLiteral("Reinstall"), false};
    case HookSetup::Status::otherCopy:
        return {QStringLiteral("They point to another copy of Brisel. Install again to use this one."),
                QStringLiteral("Install"), true};
    case HookSetup::Status::outdated:
        return {
            QStringLiteral("Installed, but without Allow and Deny or the session list. Update to add them."),
            QStringLiteral("Update"), true};
    // Leaves the switch for the return below, which also catches a value outside the enum.
    case HookSetup::Status::notInstalled:
        break;
    }
    return {QStringLiteral("Not installed."), QStringLiteral("Install"), true};
}

// A status other than working or needsYou reads "Done". The age is fixed when the text is made and
// grows only with the next refresh().
QString ClaudeCodePage::sessionText(const ClaudeSession& session, Instant now) {
    const QString word = session.status == ClaudeSession::Status::working    ? QStringLiteral("Working")
                         : session.status == ClaudeSession::Status::needsYou ? QStringLiteral("Needs you")
                                                                             : QStringLiteral("Done");
    return word + QStringLiteral(" · ") + relative(session.updated, now);
}

ClaudeCodePage::ClaudeCodePage(BriselModel& model, const LiveState& live, SettingsCommands& commands,
                               Desktop desktop, QWidget* parent)
    : SettingsPage(model, parent), live_(live), commands_(commands), desktop_(std::move(desktop)) {
    // Capturing this reference by reference binds the lambdas to the model itself, not to the
    // local name, so they stay valid after the constructor for as long as the model lives.
    BriselModel& m = model_;
    addTitle(QStringLiteral("Claude Code"));
    addSubtitle(
        QStringLiteral("A note by your pointer when Claude Code needs you, and when it has finished."));
    addHeading(QStringLiteral("Alerts"));
    Kit::Card* alerts = addCard();
    auto* alertsRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Show Claude Code alerts"),
        QStringLiteral("Permission prompts, questions and finished tasks, with a button to go back.")));
    alerts_ = new Kit::Switch(QStringLiteral("Show Claude Code alerts"));
    alerts_->setObjectName(QStringLiteral("claudeAlerts"));
    alertsRow->addTrailing(alerts_);
    alerts->add(alertsRow);
    connect(alerts_, &QAbstractButton::toggled, this, [&m](bool on) { m.setClaudeAlerts(on); });
    answerText_ = new Kit::RowText(QStringLiteral("Who answers permission requests"));
    auto* answerRow = new Kit::Row(answerText_);
    // The values are plain strings; the handler below and refresh() have to use the same "true"
    // and "false".
    answer_ = new Kit::Segmented({{QStringLiteral("true"), QStringLiteral("Brisel")},
                                  {QStringLiteral("false"), QStringLiteral("Claude Code")}},
                                 QStringLiteral("Who answers permission requests"));
    answer_->setObjectName(QStringLiteral("approveFromAlert"));
    answerRow->addTrailing(answer_);
    alerts->add(answerRow);
    connect(answer_, &Kit::Segmented::chosen, this,
            [&m](const QString& value) { m.setApproveFromAlert(value == QLatin1String("true")); });
    otherText_ = new Kit::RowText(QStringLiteral("Another app answers too"));
    otherRow_ = new Kit::Row(otherText_);
    otherButton_ = new Kit::Pill(QStringLiteral("Turn off"), Kit::PillKind::danger);
    otherButton_->setObjectName(QStringLiteral("otherPermissionHooks"));
    otherRow_->addTrailing(otherButton_);
    // Stays hidden until readOtherHooks() finds a hook that is active or parked.
    otherRow_->setHidden(true);
    alerts->add(otherRow_);
    // One button works both ways, decided at the click: with other hooks active it passes false,
    // and with none left it passes true to bring the parked one back.
    connect(otherButton_, &QAbstractButton::clicked, this,
            [this] { commands_.setOtherPermissionHooks(others_.empty()); });

    addHeading(QStringLiteral("Hooks"));
    Kit::Card* hooks = addCard();
    hooksText_ = new Kit::RowText(QStringLiteral("Claude Code hooks"));
    auto* hooksRow = new Kit::Row(hooksText_);
    install_ = new Kit::Pill(QStringLiteral("Install"), Kit::PillKind::go);
    install_->setObjectName(QStringLiteral("installHooks"));
    remove_ = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    remove_->setObjectName(QStringLiteral("removeHooks"));
    remove_->setAccessibleName(QStringLiteral("Remove the hooks"));
    hooksRow->addTrailing(install_);
    hooksRow->addTrailing(remove_);
    hooks->add(hooksRow);
    connect(install_, &QAbstractButton::clicked, this, [this] { commands_.installHooks(); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { commands_.removeHooks(); });
    note_ = addNote(QString());

    addHeading(QStringLiteral("Sessions"));
    sessions_ = addCard();
    noSessions_ = new Kit::Row(
        new Kit::RowText(QStringLiteral("No sessions yet"),
                         QStringLiteral("Claude Code sessions show up here once you send them a prompt.")));
    noSessions_->setObjectName(QStringLiteral("noSessions"));
    // Holds position 0 of the card, so refresh() places sessions from 1 on.
    sessions_->add(noSessions_);
    finish();
}

// Looks for the folder a program keeps its data in, else takes the name of the executable.
// "/home/me/.local/share/otter/ask.sh" gives "otter"; "/usr/bin/notify --ask" has no such folder,
// so its last piece "notify --ask" is cut to "notify".
QString ClaudeCodePage::hookName(const QString& command) {
    const QStringList pieces = command.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i] == QLatin1String("Application Support")) return pieces[i + 1];
        if (pieces[i] == QLatin1String(".config")) return pieces[i + 1];
        // This form looks two pieces ahead, one more than the loop condition guarantees, hence its
        // own test.
        if (i + 2 < pieces.size() && pieces[i] == QLatin1String(".local") &&
            pieces[i + 1] == QLatin1String("share"))
            return pieces[i + 2];
    }
    // An empty command, or one of slashes alone, has no pieces and is returned as it stands.
    if (pieces.isEmpty()) return command;
    const QStringList words = pieces.back().split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? command : words.front();
}

// Reads the hooks anew on each showing, as they may have changed while the page was hidden.
void ClaudeCodePage::showEvent(QShowEvent* event) {
    readOtherHooks();
    SettingsPage::showEvent(event);
}

void ClaudeCodePage::readOtherHooks() {
    HookSetup& hooks = desktop_.hooks;
    others_ = hooks.otherPermissionHooks();
    parked_ = hooks.hasParked();
    // Notes which message this reading belongs to. A missing message is stored as an empty text,
    // so "read, with no message" differs from "not read yet", and refresh() reads again only in
    // the first case.
    hooksReadAt_ = commands_.hookMessage().value_or(QString());
    QStringList names;
    for (const QString& command : others_)
        names << hookName(command);
    // Active hooks come before parked ones: when both exist, the row offers to turn the active
    // ones off.
    if (!others_.empty()) {
        otherText_->setTitle(QStringLiteral("Another app answers too"));
        otherText_->setSubtitle(
            names.join(QStringLiteral(", ")) +
            QStringLiteral(" also has a permission hook, so both would ask. Turn it off to "
                           "let Brisel answer alone."));
        otherButton_->setText(QStringLiteral("Turn off"));
        otherButton_->setAccessibleName(QStringLiteral("Turn off the other permission hook"));
        otherButton_->setKind(Kit::PillKind::danger);
    } else if (parked_) {
        otherText_->setTitle(QStringLiteral("Other permission hook is off"));
        otherText_->setSubtitle(QStringLiteral("Brisel kept a copy of it."));
        otherButton_->setText(QStringLiteral("Turn back on"));
        otherButton_->setAccessibleName(QStringLiteral("Turn the other permission hook back on"));
        otherButton_->setKind(Kit::PillKind::plain);
    }
    // The new text may need a different width, so the layout has to ask for the size again.
    otherButton_->updateGeometry();
    otherRow_->setHidden(others_.empty() && !parked_);
}

void ClaudeCodePage::refresh() {
    const BriselModel& m = model_;
    // A hook command sets its message: only then is Claude Code's file read again.
    if (hooksReadAt_ && *hooksReadAt_ != commands_.hookMessage().value_or(QString())) readOtherHooks();
    alerts_->setOn(m.claudeAlerts());
    answer_->setSelection(m.approveFromAlert() ? QStringLiteral("true") : QStringLiteral("false"));
    answerText_->setSubtitle(
        m.approveFromAlert()
            ? QStringLiteral("Allow or Deny by the pointer, without switching windows. "
                             "Unanswered, Claude Code asks as usual after 60 s.")
            : QStringLiteral("Claude Code asks in its own window; Brisel only shows a note."));
    const HookTexts hook = hookTexts(live_.hookStatus());
    hooksText_->setSubtitle(hook.status);
    install_->setText(hook.button);
    install_->setAccessibleName(hook.button + QStringLiteral(" the hooks"));
    install_->setKind(hook.go ? Kit::PillKind::go : Kit::PillKind::plain);
    install_->updateGeometry();
    // With nothing installed there is nothing to remove.
    remove_->setHidden(live_.hookStatus() == HookSetup::Status::notInstalled);
    // The message of a hook command takes the place of the standing explanation.
    note_->setText(commands_.hookMessage().value_or(
        QStringLiteral("Adds hooks to ~/.claude/settings.json. Your other hooks "
                       "stay; a backup is saved next to the file first.")));

    // Taken once, so the ages in all rows are measured from the same moment.
    const Instant now = desktop_.clock.now();
    noSessions_->setHidden(!m.sessions().empty());
    std::map<QString, SessionRow> kept;
    QStringList order;
    int index = 1;
    for (const ClaudeSession& session : m.sessions()) {
        if (kept.contains(session.id)) continue;
        SessionRow row{};
        // A session seen before keeps its row. Taking it out of rows_ means that what remains
        // there after the loop has left the model and can be retired.
        if (auto it = rows_.find(session.id); it != rows_.end()) {
            row = it->second;
            rows_.erase(it);
        } else {
            // Left empty here, as title and subtitle are set below for new and reused rows alike.
            row.text = new Kit::RowText(QString());
            row.text->elideTitle();
            row.row = new Kit::Row(row.text);
            row.row->setObjectName(QStringLiteral("session-") + session.id);
            auto* open = new Kit::Pill(QStringLiteral("Open"), Kit::PillKind::plain);
            open->setObjectName(QStringLiteral("openSession-") + session.id);
            row.row->addTrailing(open);
            // Only the id is kept. The click looks the session up again, so it uses the process
            // known at that time, and does nothing if the session is gone, has no process or its
            // process no longer runs.
            const QString id = session.id;
            connect(open, &QAbstractButton::clicked, this, [this, id] {
                for (const ClaudeSession& s : model_.sessions())
                    if (s.id == id && s.appPID && desktop_.processRuns(*s.appPID))
                        desktop_.applications.activate(*s.appPID);
            });
        }
        // A project name from a hook event: plain text, cut to the row.
        row.text->setTitle(session.project);
        row.text->setSubtitle(sessionText(session, now));
        // Set on each refresh, since the project of a kept row can change.
        if (auto* open = row.row->findChild<Kit::Pill*>())
            open->setAccessibleName(QStringLiteral("Open ") + session.project);
        Kit::place(sessions_->rows(), row.row, index++);
        kept.emplace(session.id, row);
        order << session.id;
    }
    for (auto& [id, gone] : rows_)
        Kit::retire(sessions_->rows(), gone.row);
    rows_ = std::move(kept);
    order_ = std::move(order);
    sessions_->update();
}

// The ids in the order drawn by the last refresh(), each once.
QStringList ClaudeCodePage::sessionRows() const {
    return order_;
}
