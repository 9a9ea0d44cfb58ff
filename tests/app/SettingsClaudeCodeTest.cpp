// The Claude Code page over the real model: the hook statuses, who answers, the sessions.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "settings/ClaudeCodePage.h"
#include "settings/Kit.h"

namespace {

// Builds a session from plain literals so the tests stay short. The project name is read as UTF-8,
// and appPID keeps its default, so a test that needs a process sets it on the returned value.
ClaudeSession session(const char* id, const char* project, ClaudeSession::Status status, Instant updated) {
    ClaudeSession s;
    s.id = QString::fromLatin1(id);
    s.project = QString::fromUtf8(project);
    s.status = status;
    s.updated = updated;
    return s;
}

} // namespace

TEST(ClaudeCodePage, HookStatusesAndWhoAnswers) {
    SettingsRig s;
    s.model->setSettingsPage(QStringLiteral("code"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<ClaudeCodePage*>(w.page(QStringLiteral("code")));
    ASSERT_TRUE(page);
    auto* install = s.find<Kit::Pill>(QStringLiteral("installHooks"));
    auto* remove = s.find<QAbstractButton>(QStringLiteral("removeHooks"));
    // One row of the table: the status pushed into the model and what the page must show for it.
    // The remove button is expected for each status except notInstalled, since the others all have
    // something on disk to take out.
    struct Case {
        HookSetup::Status status;
        const char* text;
        const char* button;
        Kit::PillKind kind;
        bool removable;
    };
    // The button is the plain kind only when the hooks are already installed and current; the
    // other three statuses leave the user something to do, so they expect the go kind.
    const Case cases[] = {
        {HookSetup::Status::notInstalled, "Not installed.", "Install", Kit::PillKind::go, false},
        {HookSetup::Status::installed, "Installed.", "Reinstall", Kit::PillKind::plain, true},
        {HookSetup::Status::otherCopy, "They point to another copy of Brisel. Install again to use this one.",
         "Install", Kit::PillKind::go, true},
        {HookSetup::Status::outdated,
         "Installed, but without Allow and Deny or the session list. Update to add them.", "Update",
         Kit::PillKind::go, true},
    };
    for (const Case& c : cases) {
        // The status goes straight into the live state, without a click, and settle() lets the
        // page catch up before it is read. One open page runs through all four rows, so each row
        // also checks the change from the one before it.
        s.model.live().setHookStatus(c.status);
        s.settle();
        EXPECT_EQ(ClaudeCodePage::hookTexts(c.status).status, QString::fromUtf8(c.text));
        EXPECT_EQ(install->text(), QString::fromUtf8(c.button)) << c.text;
        EXPECT_EQ(install->kind(), c.kind) << c.text;
        EXPECT_EQ(!remove->isHidden(), c.removable) << c.text;
    }
    // Installing goes through the model and its outcome shows in the note.
    s.rig.hooks.state = HookSetup::Status::notInstalled;
    // The loop ended on outdated, so both the fake hooks and the live status go back to
    // notInstalled; otherwise the click below would be an update. The calls list must then hold
    // exactly one "install", which also proves that showing the statuses above ran no command.
    s.model.live().setHookStatus(HookSetup::Status::notInstalled);
    s.settle();
    install->click();
    s.settle();
    EXPECT_EQ(s.rig.hooks.calls, std::vector<QString>{QStringLiteral("install")});
    EXPECT_EQ(install->text(), QStringLiteral("Reinstall"));
    ASSERT_TRUE(s.model.commands().hookMessage());
    // The note is found by position, as the last Kit::Note among the window's descendants. Another
    // note placed after it would be picked up here instead.
    auto* note = w.findChildren<Kit::Note*>().back();
    EXPECT_EQ(note->label()->text(), *s.model.commands().hookMessage());

    // The segments carry the strings "true" and "false", while the store keeps a boolean. The
    // value is read back from the store, so a choice that only changed the button would fail.
    auto* answer = s.find<Kit::Segmented>(QStringLiteral("approveFromAlert"));
    answer->button(QStringLiteral("false"))->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().boolean(QStringLiteral("approveFromAlert")), false);
    EXPECT_TRUE(answer->button(QStringLiteral("false"))->isChecked());
}

TEST(ClaudeCodePage, SessionsWithAFixedClock) {
    // The zone is pinned before any text is made, because day words depend on local time: 26 hours
    // back falls on the previous calendar day only when it is now 02:00 or later.
    PinnedZone zone("UTC");
    SettingsRig s;
    const Instant now = s.rig.clock.at;
    EXPECT_EQ(ClaudeCodePage::sessionText(
                  session("a", "x", ClaudeSession::Status::needsYou, now - std::chrono::minutes(5)), now),
              QStringLiteral("Needs you · 5 minutes ago"));
    EXPECT_EQ(ClaudeCodePage::sessionText(
                  session("a", "x", ClaudeSession::Status::done, now - std::chrono::hours(26)), now),
              QStringLiteral("Done · yesterday"));
    EXPECT_EQ(ClaudeCodePage::sessionText(
                  session("a", "x", ClaudeSession::Status::working, now - std::chrono::seconds(3)), now),
              QStringLiteral("Working · 3 seconds ago"));

    s.model->setSettingsPage(QStringLiteral("code"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<ClaudeCodePage*>(w.page(QStringLiteral("code")));
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("noSessions"))->isHidden());
    // The first project name looks like markup on purpose; the row must show the angle brackets as
    // typed.
    s.model->setSessions(
        {session("one", "<b>brisel</b>", ClaudeSession::Status::needsYou, now - std::chrono::minutes(2)),
         session("two", "docs", ClaudeSession::Status::working, now - std::chrono::hours(3))});
    s.settle();
    EXPECT_TRUE(s.find<QWidget>(QStringLiteral("noSessions"))->isHidden());
    EXPECT_EQ(page->sessionRows(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    auto* title =
        s.find<QWidget>(QStringLiteral("session-one"))->findChild<QLabel*>(QStringLiteral("rowTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("<b>brisel</b>"));
    // The text check alone is not enough: a QLabel left on its automatic format returns the same
    // text() but draws "<b>" as bold. Only the plain format keeps the brackets on screen.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/claude-code"));
    // A long project name is cut to the row, not widening it.
    s.model->setSessions(
        {session("one", "<b>brisel</b>", ClaudeSession::Status::needsYou, now - std::chrono::minutes(2)),
         session("two", "docs", ClaudeSession::Status::working, now - std::chrono::hours(3)),
         session("three", std::string(300, 'x').c_str(), ClaudeSession::Status::done, now)});
    s.settle();
    EXPECT_LE(s.find<QWidget>(QStringLiteral("session-three"))->width(), 640);
    // The long name sits in the third row, so the second is measured to catch a layout that makes
    // its neighbours taller.
    EXPECT_LT(s.find<QWidget>(QStringLiteral("session-two"))->height(), 70)
        << "the other rows keep their height";

    // The new list replaces the old one whole: rows "one" and "three" must go, while "two" stays
    // under its id with a new status.
    s.model->setSessions({session("two", "docs", ClaudeSession::Status::done, now)});
    s.settle();
    EXPECT_EQ(page->sessionRows(), QStringList{QStringLiteral("two")});
}

TEST(ClaudeCodePage, HookNamesOfOtherTools) {
    // The expected name is the tool's own folder when the path runs through a per-user data or
    // config folder, so "Vibe Tool" keeps its space and the arguments are not mistaken for part of
    // it. Otherwise it is the program's file name without arguments. Input with no name in it,
    // such as "///", comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/me/Library/Application Support/Vibe Tool/bin/hook --permission", "Vibe Tool"},
        {"/home/me/.local/share/codeguard/hook.sh", "codeguard"},
        {"/home/me/.config/sentinel/bin/run", "sentinel"},
        {"/usr/local/bin/approve-all --fast", "approve-all"},
        {"approver", "approver"},
        {"", ""},
        {"///", "///"},
    };
    for (const auto& [command, name] : cases)
        EXPECT_EQ(ClaudeCodePage::hookName(QString::fromUtf8(command)), QString::fromUtf8(name)) << command;
}

TEST(ClaudeCodePage, AnotherToolsPermissionHookCanBeTurnedOffAndBackOn) {
    SettingsRig s;
    // Set before the window opens, so the page finds the other tool's hook when it first looks.
    s.rig.hooks.others = {QStringLiteral("/home/me/.local/share/codeguard/hook.sh")};
    s.model->setSettingsPage(QStringLiteral("code"));
    SettingsWindow& w = s.open();
    ASSERT_TRUE(qobject_cast<ClaudeCodePage*>(w.page(QStringLiteral("code"))));
    auto* button = s.find<Kit::Pill>(QStringLiteral("otherPermissionHooks"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("Turn off"));
    EXPECT_EQ(button->kind(), Kit::PillKind::danger);

    // Parking it: the file is read again after the command, and the row turns around.
    s.rig.hooks.others.clear();
    // The fake's new state is in place before the click, because the page looks again as part of
    // handling it and would otherwise still find the old hook.
    s.rig.hooks.parked = true;
    button->click();
    s.settle();
    EXPECT_EQ(s.rig.hooks.calls.back(), QStringLiteral("park"));
    EXPECT_EQ(button->text(), QStringLiteral("Turn back on"));
    EXPECT_EQ(button->kind(), Kit::PillKind::plain);

    s.rig.hooks.others = {QStringLiteral("/home/me/.local/share/codeguard/hook.sh")};
    s.rig.hooks.parked = false;
    button->click();
    s.settle();
    EXPECT_EQ(s.rig.hooks.calls.back(), QStringLiteral("restore"));
    EXPECT_EQ(button->text(), QStringLiteral("Turn off"));

    // Neither, when the page shows again: no row.
    s.rig.hooks.others.clear();
    // No command runs this time, so the page can learn of the change only by being shown again;
    // hence the hide and show.
    QWidget* page = w.page(QStringLiteral("code"));
    page->hide();
    page->show();
    s.settle();
    // isVisibleTo also counts hidden parents, so this holds whether the page hides the button
    // itself or the row around it.
    EXPECT_FALSE(button->isVisibleTo(&w));
}

TEST(ClaudeCodePage, OpenBringsTheSessionsApplicationForwardOnlyWhileItRuns) {
    SettingsRig s;
    const Instant now = s.rig.clock.at;
    ClaudeSession running = session("one", "brisel", ClaudeSession::Status::needsYou, now);
    running.appPID = 4242;
    ClaudeSession gone = session("two", "docs", ClaudeSession::Status::done, now);
    gone.appPID = 4343;
    // Only 4242 counts as running; 4343 belongs to a session whose application has ended.
    s.rig.running = {4242};
    s.model->setSettingsPage(QStringLiteral("code"));
    s.open();
    s.model->setSessions({running, gone});
    s.settle();
    // The ended session is clicked first, while the list is still empty, so a wrong activation
    // cannot be confused with the right one that follows.
    s.find<QAbstractButton>(QStringLiteral("openSession-two"))->click();
    EXPECT_TRUE(s.rig.applications.activated.empty());
    s.find<QAbstractButton>(QStringLiteral("openSession-one"))->click();
    EXPECT_EQ(s.rig.applications.activated, std::vector<int32_t>{4242});
}
