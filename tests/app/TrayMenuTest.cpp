// The tray menu as a table: what the model's values give, top to bottom, and how the items
// become actions.
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/TrayMenu.h"

namespace {

using namespace std::chrono_literals;
using TrayMenu::Command;
using Kind = TrayMenu::Item::Kind;

// Every input below takes its time from this instant, so the pause texts and the choice between
// paused and over do not depend on when the tests run.
const Instant kNow = Instants::fromUnixSeconds(1767225600); // 2026-01-01 00:00 UTC

// The id is built from the project before the project is moved away; the other way round, it would
// be read from a moved-from string. "api" gives the id "api-id", which the command test looks for.
ClaudeSession session(QString project, ClaudeSession::Status status, std::optional<int32_t> pid = {}) {
    ClaudeSession s;
    s.id = project + QStringLiteral("-id");
    s.project = std::move(project);
    s.status = status;
    s.appPID = pid;
    return s;
}

// One line per item: "-" a divider, "#title" a section, "[x] title" a toggle, else the title.
std::vector<std::string> lines(const std::vector<TrayMenu::Item>& items) {
    // Only kind, title and check mark survive in a line. Commands, session ids, process ids and
    // shortcuts are lost here, so ItemsCarryTheirCommandsAndSessions reads those from the items
    // themselves.
    std::vector<std::string> out;
    for (const auto& item : items) {
        // There is no default branch: a kind without its own case adds no line, and the comparison
        // then fails by a missing entry.
        switch (item.kind) {
        case Kind::divider:
            out.push_back("-");
            break;
        case Kind::section:
            out.push_back("#" + item.title.toStdString());
            break;
        case Kind::toggle:
            out.push_back((item.checked ? "[x] " : "[ ] ") + item.title.toStdString());
            break;
        case Kind::action:
            out.push_back(item.title.toStdString());
            break;
        case Kind::notice:
            // The "!" keeps a notice apart from an action, which is written as its bare title.
            out.push_back("!" + item.title.toStdString());
            break;
        }
    }
    return out;
}

// The starting point of the menu tests. It fixes the clock and the locale, because the pause line
// prints a time in the locale's short form; what it leaves alone keeps Input's own defaults, which
// the "defaults" row shows as trusted, automatic and not paused.
TrayMenu::Input base() {
    TrayMenu::Input in;
    in.now = kNow;
    in.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return in;
}

} // namespace

TEST(TrayMenu, ThePauseEndIsHoursAndMinutesInTheLocalesForm) {
    // The 27 seconds are there to be dropped: a form that kept them would give 15:04:27 and fail.
    const QTime end(15, 4, 27);
    // The United States row asks QLocale for its text instead of spelling it out, because the
    // character before PM depends on Qt's locale data.
    const std::pair<QLocale, QString> cases[] = {
        {QLocale::c(), QStringLiteral("15:04")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("15:04")},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         QLocale(QLocale::English, QLocale::UnitedStates).toString(end, QLocale::ShortFormat)},
    };
    for (const auto& [locale, text] : cases)
        EXPECT_EQ(TrayMenu::clockTime(locale, end), text) << locale.name().toStdString();
    // The row above compares with QLocale's own answer, so the twelve-hour form is pinned here by
    // hand: 15:04 has to begin with 3:04.
    EXPECT_TRUE(
        TrayMenu::clockTime(QLocale(QLocale::English, QLocale::UnitedStates), end).startsWith("3:04"));

    // Under the C locale the menu shows no seconds.
    TrayMenu::Input in = base();
    // This replaces the locale from base, so the expected title further down can use a plain
    // HH:mm.
    in.locale = QLocale::c();
    in.pausedUntil = kNow + 1h;
    // The instant's count is taken as milliseconds and turned into local time. In UTC this is
    // 01:00; elsewhere it moves with the machine's zone, so the expected text is computed and not
    // written out.
    const QTime until = QDateTime::fromMSecsSinceEpoch((kNow + 1h).time_since_epoch().count()).time();
    const auto list = TrayMenu::items(in);
    // The pause line is read by index next, so a shorter list has to stop the test here.
    ASSERT_GT(list.size(), 1u);
    EXPECT_EQ(list[1].title, "Resume (Paused Until " + until.toString("HH:mm") + ")");
}

TEST(TrayMenu, ItemsFollowTheModelsValues) {
    struct Case {
        const char* name;
        // Each edit changes just the values its row is about, on top of what base gives.
        std::function<void(TrayMenu::Input&)> edit;
        // The whole menu in the notation of lines, so an extra, missing or misplaced item fails as
        // well as a wrong title.
        std::vector<std::string> expected;
    };
    const std::string toggleOn = "[x] Show Bar When Text Is Selected";
    // Two rows mark edges. "Pause over" sets the end equal to now, and the menu already offers a
    // new pause: the end itself no longer counts as paused. Of the three hook rows only "outdated"
    // adds an item; "installed" and "another copy" leave the menu as it is by default.
    const std::vector<Case> cases = {
        {"defaults", [](auto&) {}, {toggleOn, "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"untrusted",
         [](auto& in) { in.trusted = false; },
         {"Grant Accessibility Access\u2026", "-", toggleOn, "Pause for 1 Hour", "-", "Settings\u2026",
          "Quit Brisel"}},
        {"accessibility bus off",
         [](auto& in) { in.busOff = true; },
         {"!Accessibility Is Off: Brisel Cannot Read Selections", "Turn On Accessibility", "-", toggleOn,
          "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"untrusted with the bus off: the display's lack comes first",
         [](auto& in) {
             // With both set, the expected list equals the one for "untrusted" alone: neither the
             // bus notice nor its action appears until access is granted.
             in.trusted = false;
             in.busOff = true;
         },
         {"Grant Accessibility Access\u2026", "-", toggleOn, "Pause for 1 Hour", "-", "Settings\u2026",
          "Quit Brisel"}},
        {"automatic off",
         [](auto& in) { in.automatic = false; },
         {"[ ] Show Bar When Text Is Selected", "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"paused",
         [](auto& in) { in.pausedUntil = kNow + 1h; },
         {toggleOn,
          "Resume (Paused Until " +
              QLocale(QLocale::English, QLocale::UnitedStates)
                  .toString(QDateTime::fromMSecsSinceEpoch((kNow + 1h).time_since_epoch().count()).time(),
                            QLocale::ShortFormat)
                  .toStdString() +
              ")",
          "-", "Settings\u2026", "Quit Brisel"}},
        {"pause over",
         [](auto& in) { in.pausedUntil = kNow; },
         {toggleOn, "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"hooks outdated",
         [](auto& in) { in.hookStatus = HookSetup::Status::outdated; },
         {toggleOn, "Pause for 1 Hour", "Update Claude Code Hooks", "-", "Settings\u2026", "Quit Brisel"}},
        {"hooks of another copy",
         [](auto& in) { in.hookStatus = HookSetup::Status::otherCopy; },
         {toggleOn, "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"hooks installed",
         [](auto& in) { in.hookStatus = HookSetup::Status::installed; },
         {toggleOn, "Pause for 1 Hour", "-", "Settings\u2026", "Quit Brisel"}},
        {"sessions, first six of eight",
         [](auto& in) {
             using S = ClaudeSession::Status;
             // The statuses repeat in threes, so p0 and p3 are working, p1 and p4 need the user,
             // p2 and p5 are done. Eight sessions go in; p6 and p7 must not come out.
             const S statuses[] = {S::working, S::needsYou, S::done};
             for (int i = 0; i < 8; ++i)
                 in.sessions.push_back(session(QString("p%1").arg(i), statuses[i % 3]));
         },
         {toggleOn, "Pause for 1 Hour", "-", "#Claude Code", "p0 \u00B7 working", "p1 \u00B7 needs you",
          "p2 \u00B7 done", "p3 \u00B7 working", "p4 \u00B7 needs you", "p5 \u00B7 done", "-",
          "Settings\u2026", "Quit Brisel"}},
    };
    for (const Case& c : cases) {
        // A fresh input for each row, so one row's edit cannot reach the next.
        TrayMenu::Input in = base();
        c.edit(in);
        EXPECT_EQ(lines(TrayMenu::items(in)), c.expected) << c.name;
    }
}

TEST(TrayMenu, ItemsCarryTheirCommandsAndSessions) {
    TrayMenu::Input in = base();
    in.sessions = {session("api", ClaudeSession::Status::needsYou, 4242)};
    const auto items = TrayMenu::items(in);
    // With one session the order is toggle, pause, divider, section, session. The check on index 3
    // confirms that layout before index 4 is read as the session.
    ASSERT_EQ(items[3].kind, TrayMenu::Item::Kind::section);
    const TrayMenu::Item& s = items[4];
    EXPECT_EQ(s.title, QString("api \u00B7 needs you"));
    EXPECT_EQ(s.command, Command::session);
    EXPECT_EQ(s.sessionID, QString("api-id"));
    EXPECT_EQ(s.appPID, std::optional<int32_t>(4242));
    EXPECT_FALSE(s.icon.isEmpty());
    EXPECT_EQ(items[0].command, Command::toggleAutomatic);
    EXPECT_EQ(items[1].command, Command::pause);
    // Quit and Settings are addressed from the end, because the session rows in front of them
    // shift their index.
    EXPECT_EQ(items.back().command, Command::quit);
    EXPECT_EQ(items.back().shortcut, QString("Ctrl+Q"));
    EXPECT_EQ(items[items.size() - 2].command, Command::settings);
    EXPECT_EQ(items[items.size() - 2].shortcut, QString("Ctrl+,"));
}

TEST(TrayMenu, ActionsShowOutsideTextPlainAndReportTheirItem) {
    TrayMenu::Input in = base();
    // A project name with a mnemonic mark and markup: both shown as themselves.
    in.sessions = {session("R&D <b>x</b>", ClaudeSession::Status::done, 7)};
    QMenu menu;
    std::vector<TrayMenu::Item> chosen;
    TrayMenu::fill(menu, TrayMenu::items(in), [&](const TrayMenu::Item& item) { chosen.push_back(item); });
    // Filling again replaces, never appends.
    TrayMenu::fill(menu, TrayMenu::items(in), [&](const TrayMenu::Item& item) { chosen.push_back(item); });

    QStringList texts;
    QAction* sessionAction = nullptr;
    for (QAction* a : menu.actions()) {
        // A separator that has text keeps it, which is how the heading "Claude Code" stays
        // distinct from a bare divider.
        texts << (a->isSeparator() && a->text().isEmpty() ? QString("-") : a->text());
        // Qt reads a single "&" in an action's text as a mnemonic mark and "&&" as a literal one,
        // so the project R&D has to be found under its doubled form.
        if (a->text().startsWith("R&&D")) sessionAction = a;
    }
    EXPECT_EQ(texts, QStringList({"Show Bar When Text Is Selected", "Pause for 1 Hour", "-", "Claude Code",
                                  "R&&D <b>x</b> \u00B7 done", "-", "Settings\u2026", "Quit Brisel"}));
    ASSERT_NE(sessionAction, nullptr);
    sessionAction->trigger();
    // The menu was filled twice with the same receiver. Exactly one report shows that no action
    // still answers for the first filling too.
    ASSERT_EQ(chosen.size(), 1u);
    // The receiver gets the item with its raw title; the doubling is applied to the action's text
    // alone.
    EXPECT_EQ(chosen[0].title, QString("R&D <b>x</b> \u00B7 done"));
    EXPECT_EQ(chosen[0].appPID, std::optional<int32_t>(7));
    EXPECT_TRUE(menu.actions()[0]->isCheckable());
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    // Each mark is doubled on its own, including one that already has a neighbour: three in, six
    // out.
    EXPECT_EQ(TrayMenu::escaped("a&&b&"), QString("a&&&&b&&"));
}

TEST(TrayMenu, AnOpenMenuChangesInPlaceAndStaysOpen) {
    TrayMenu::Input in = base();
    QMenu menu;
    std::vector<TrayMenu::Item> chosen;
    const auto record = [&](const TrayMenu::Item& item) { chosen.push_back(item); };
    TrayMenu::fill(menu, TrayMenu::items(in), record);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The pointers are kept to tell a reused action from a new one with the same text.
    const QList<QAction*> before = menu.actions();

    // The pause and a session arrive while the user looks at the menu.
    in.pausedUntil = kNow + 1h;
    in.sessions = {session("api", ClaudeSession::Status::working, 9)};
    TrayMenu::fill(menu, TrayMenu::items(in), record);
    EXPECT_TRUE(menu.isVisible());
    const QList<QAction*> after = menu.actions();
    ASSERT_GE(after.size(), before.size());
    // The five old actions must stay at the head of the eight new ones. Position 3 turns from
    // Settings into the section heading and position 4 from Quit into the session, so reuse goes
    // by position and not by meaning.
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "action " << i << " was remade";
    QStringList texts;
    for (QAction* a : after)
        texts << (a->isSeparator() && a->text().isEmpty() ? QString("-") : a->text());
    // The resume line holds a local time, so this comparison puts it against itself and checks its
    // three neighbours; the next line checks its beginning.
    EXPECT_EQ(texts.mid(1, 4), QStringList({texts[1], "-", "Claude Code", "api \u00B7 working"}));
    EXPECT_TRUE(texts[1].startsWith("Resume (Paused Until "));
    EXPECT_FALSE(after[2]->isCheckable());

    // A reused action does what its new item says.
    after[1]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].command, Command::resume);
    // This same action was Quit in the first filling. Reporting process 9 shows that its command
    // was replaced along with its text.
    after[4]->trigger();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].appPID, std::optional<int32_t>(9));

    // And back: the extra actions go, the menu stays.
    TrayMenu::fill(menu, TrayMenu::items(base()), record);
    EXPECT_TRUE(menu.isVisible());
    // Back to five items: the three actions added for the session must be gone, not merely hidden.
    EXPECT_EQ(menu.actions().size(), qsizetype(TrayMenu::items(base()).size()));
    EXPECT_EQ(menu.actions()[1]->text(), QString("Pause for 1 Hour"));
    menu.hide();
}

TEST(TrayMenu, ItsShortcutsWorkWhileItIsOpen) {
    struct Case {
        int key;
        Command command;
    };
    // Each key gets its own menu and its own list of reports, so the count of one below belongs to
    // that key alone.
    for (const Case c : {Case{Qt::Key_Comma, Command::settings}, Case{Qt::Key_Q, Command::quit}}) {
        QMenu menu;
        std::vector<TrayMenu::Item> chosen;
        TrayMenu::fill(menu, TrayMenu::items(base()),
                       [&](const TrayMenu::Item& item) { chosen.push_back(item); });
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        // The key goes to the menu itself, since the open popup is what has to recognise the
        // shortcut.
        QTest::keyClick(&menu, Qt::Key(c.key), Qt::ControlModifier);
        ASSERT_EQ(chosen.size(), 1u) << c.key;
        EXPECT_EQ(chosen[0].command, c.command);
        // A shortcut closes the menu just as a click on the item would, which is why it is opened
        // again for the plain letter.
        EXPECT_FALSE(menu.isVisible());
        // A plain letter is the menu's own business.
        chosen.clear();
        menu.popup(QPoint(100, 100));
        QTest::keyClick(&menu, Qt::Key_Q);
        EXPECT_TRUE(chosen.empty());
    }
}
