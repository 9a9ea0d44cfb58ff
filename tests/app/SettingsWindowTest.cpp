// The settings window over the real model: the page a stored identifier shows, the
// sidebar's actions, following the model, and the golden images of its sidebar.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "look/Look.h"
#include "settings/Kit.h"
#include "settings/SettingsPage.h"
#include "settings/Sidebar.h"
#include "settings/Theme.h"

// All cases run against one open window, so each stored value is also a change from the case
// before it. An identifier matches only in its exact spelling: "Apps" and "nonsense" both show
// General but leave every sidebar row unselected, unlike a stored "general", which selects its
// row.
TEST(SettingsWindow, TheStoredPageChoosesThePageAndTheRow) {
    struct Case {
        const char* stored;
        // Also the tail of the page widget's object name: "stats" has to show a widget called
        // "page-stats".
        const char* shown;
        const char* row; // selected sidebar row, "" for none
    };
    const Case cases[] = {
        {"general", "general", "general"},
        {"", "general", ""},
        {"Apps", "general", ""},
        {"apps", "apps", "apps"},
        {"stats", "stats", "stats"},
        {"ai", "ai", "ai"},
        {"code", "code", "code"},
        {"about", "about", "about"},
        {"feedback", "feedback", "feedback"},
        {"nonsense", "general", ""},
        {"appearance", "appearance", "appearance"},
    };
    SettingsRig s;
    SettingsWindow& w = s.open();
    // The order of the cases matters for the fallback: "nonsense" comes straight after "feedback",
    // so staying on the page already shown would fail.
    for (const Case& c : cases) {
        s.model->setSettingsPage(QString::fromUtf8(c.stored));
        s.settle();
        EXPECT_EQ(w.currentPage().toStdString(), c.shown) << c.stored;
        // Stops the test here, because the next check calls through this pointer.
        ASSERT_TRUE(w.scrollArea()->widget()) << c.stored;
        EXPECT_EQ(w.scrollArea()->widget()->objectName().toStdString(), std::string("page-") + c.shown);
        for (NavRow* row : w.sidebar().rows())
            EXPECT_EQ(row->selected(), std::string(row->item().id) == c.row)
                << c.stored << " " << row->item().id;
    }
    // Pages are built once and kept.
    SettingsPage* general = w.page(QStringLiteral("general"));
    // Leaving General and coming back has to yield the same object, so pointers to a page or its
    // controls stay good across page changes.
    s.model->setSettingsPage(QStringLiteral("stats"));
    s.settle();
    s.model->setSettingsPage(QStringLiteral("general"));
    s.settle();
    EXPECT_EQ(w.page(QStringLiteral("general")), general);
    // Every page of the sidebar is a page of its own.
    std::set<SettingsPage*> seen;
    // The insert fails if two identifiers lead to the same page object, and the check of
    // currentPage before it catches an identifier that falls back to General.
    for (const NavGroup& group : Sidebar::groups())
        for (const NavItem& item : group.items) {
            s.model->setSettingsPage(QString::fromUtf8(item.id));
            s.settle();
            EXPECT_EQ(w.currentPage(), QString::fromUtf8(item.id));
            EXPECT_TRUE(seen.insert(w.page(w.currentPage())).second) << item.id;
        }
}

TEST(SettingsWindow, SidebarRowsStoreThePageAndCheckWhatThePageShows) {
    SettingsRig s;
    int checks = 0;
    // Counts starts only: the field also changes when a check ends, but then claudeLooking() is
    // false. The connection has to stand before the window opens, because opening already starts
    // the first check.
    QObject::connect(&s.model.live(), &LiveState::changed, s.model.get(), [&](LiveState::Field field) {
        if (field == LiveState::Field::claudeLooking && s.model.commands().claudeLooking()) ++checks;
    });
    SettingsWindow& w = s.open();
    EXPECT_EQ(checks, 1) << "shown: the sign-in check has started";
    // Lets the first check end, so that the later clicks are counted from an idle state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model.commands().claudeLooking(); }, 5000));

    w.sidebar().row(QStringLiteral("stats"))->click();
    s.settle();
    // Reads the settings again through the rig rather than asking the model, so the click must
    // have reached the store.
    EXPECT_EQ(s.rig.reread().text(QStringLiteral("settingsPage")), QStringLiteral("stats"));
    EXPECT_EQ(w.currentPage(), QStringLiteral("stats"));
    EXPECT_EQ(checks, 1);

    // Claude, also when already selected, checks the sign-in again.
    for (int i = 0; i < 2; ++i) {
        w.sidebar().row(QStringLiteral("ai"))->click();
        // There is no settle before this line, so the check has to start within the click itself.
        // The check at opening was the first, which makes the expected counts 2 and then 3.
        EXPECT_EQ(checks, 2 + i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.model.commands().claudeLooking(); }, 5000));
    }
    // Claude Code and Permissions bring the model's states up to date.
    for (const char* id : {"code", "permissions"}) {
        // The faked system answer is set to the opposite of what the model holds, so the two can
        // agree after the click only if the model asked again.
        s.rig.accessibility.trust = !s.model.live().trusted();
        w.sidebar().row(QString::fromLatin1(id))->click();
        EXPECT_EQ(s.model.live().trusted(), s.rig.accessibility.trust) << id;
    }
    // The counterpart: General does not refresh the state, so the model must still hold the old
    // answer after this click.
    s.rig.accessibility.trust = !s.model.live().trusted();
    w.sidebar().row(QStringLiteral("general"))->click();
    EXPECT_NE(s.model.live().trusted(), s.rig.accessibility.trust);
}

TEST(SettingsWindow, FollowsTheModelWhileShownAndCatchesUpWhenShownAgain) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    auto* automatic = s.find<QAbstractButton>(QStringLiteral("automatic"));
    ASSERT_TRUE(automatic);
    EXPECT_TRUE(automatic->isChecked());
    s.model->setAutomatic(false);
    s.settle();
    EXPECT_FALSE(automatic->isChecked());

    w.close();
    EXPECT_FALSE(w.isVisible());
    // Both changes are made while the window is closed. The old check mark and the old page below
    // show that it does not follow them.
    s.model->setAutomatic(true);
    s.model->setSettingsPage(QStringLiteral("stats"));
    s.settle();
    // Hidden: nothing followed.
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(w.currentPage(), QStringLiteral("general"));
    // Opening again brings the page up to date. The test goes on using w and the button found
    // earlier, so the same window has to come back.
    s.open();
    EXPECT_EQ(w.currentPage(), QStringLiteral("stats"));
    // The button is read only once General is shown again; nothing here asks that a page out of
    // view be current.
    s.model->setSettingsPage(QStringLiteral("general"));
    s.settle();
    EXPECT_TRUE(automatic->isChecked());
}

TEST(SettingsWindow, EscapeAndCtrlWCloseIt) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Each key sequence gets a rig of its own, since the first one leaves its window closed.
        SettingsRig s;
        SettingsWindow& w = s.open();
        QTest::keySequence(&w, keys);
        s.settle();
        EXPECT_FALSE(w.isVisible()) << keys.toString().toStdString();
    }
}

TEST(SettingsWindow, EveryControlHasANameAScreenReaderReads) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    for (const char* page : {"general", "stats", "clipboard", "apps"}) {
        s.model->setSettingsPage(QString::fromLatin1(page));
        s.settle();
        // Looks at button classes only, on the four pages named above.
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
            // Skips buttons that are hidden themselves or sit under a hidden parent inside the
            // window.
            if (!b->isVisibleTo(&w)) continue;
            EXPECT_FALSE(b->accessibleName().isEmpty()) << page << " " << b->metaObject()->className();
            EXPECT_FALSE(b->objectName().isEmpty()) << page << " " << b->accessibleName().toStdString();
        }
    }
}

TEST(SettingsWindow, SidebarGoldensWithTheLightAndTheDarkLogo) {
    for (const auto& [theme, name] :
         {std::pair{"dark", "sidebar-dark-logo"}, std::pair{"light", "sidebar-light-logo"}}) {
        SettingsRig s;
        s.model->setBarTheme(*parse<BarTheme>(theme));
        // Look reads this rig's store, and has to do so after the theme is set and before the
        // window opens and is drawn.
        Look::readSettingsFrom(&s.rig.store);
        SettingsWindow& w = s.open();
        EXPECT_EQ(w.sidebar().logoIsLight(), std::string(theme) == "light");
        Golden::expectMatches(w.sidebar().grab().toImage(),
                              QStringLiteral("settings/") + QString::fromLatin1(name));
        // The store belongs to s, which ends with this iteration, so Look is given null while the
        // store still exists.
        Look::readSettingsFrom(nullptr);
    }
}

TEST(SettingsWindow, EveryPageLiesOnThePanelColourAndScrollsUnderItsRoundedTop) {
    SettingsRig s;
    SettingsWindow& w = s.open();
    QWidget* panel = w.findChild<QWidget*>(QStringLiteral("pagePanel"));
    ASSERT_NE(panel, nullptr);
    for (const NavGroup& group : Sidebar::groups())
        for (const NavItem& item : group.items) {
            s.model->setSettingsPage(QString::fromUtf8(item.id));
            s.settle();
            const QImage image = panel->grab().toImage();
            // The page's top padding, clear of the rounding and of every control.
            for (const QPoint at : {QPoint(image.width() / 2, 12), QPoint(image.width() - 30, 12)})
                EXPECT_EQ(image.pixelColor(at), Theme::panel())
                    << item.id << " at " << at.x() << "," << at.y();
        }

    // A long page scrolled down: its card reaches the panel's edge, cut only by the rounding.
    s.model->setSettingsPage(QStringLiteral("general"));
    s.settle();
    QScrollBar* bar = w.scrollArea()->verticalScrollBar();
    // With nothing to scroll, setValue below would be clamped to 0 and the card would never reach
    // the panel's top.
    ASSERT_GT(bar->maximum(), 0) << "the General page is expected to scroll";
    auto* card = w.page(QStringLiteral("general"))->findChild<Kit::Card*>();
    ASSERT_NE(card, nullptr);
    // Puts the card's top edge 30 pixels above the visible area: a card at y 40 in the page gives
    // a scroll value of 70.
    bar->setValue(card->mapTo(w.page(QStringLiteral("general")), QPoint(0, 0)).y() + 30);
    s.settle();
    const QImage scrolled = panel->grab().toImage();
    // Six pixels in from the card's left edge and three below the panel's top, a row that shows
    // the card only if the page scrolls right up to that edge.
    const QPoint inCard(card->mapTo(panel, QPoint(6, 0)).x(), 3);
    EXPECT_EQ(scrolled.pixelColor(inCard), Theme::card()) << "the page is cut flat below the panel's top";
    EXPECT_NE(scrolled.pixelColor(QPoint(2, 2)), Theme::card()) << "the corner is not rounded off";
}
