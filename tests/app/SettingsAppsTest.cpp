// The Apps page over the real model: the applications its menus offer, the excluded list
// and the per-app bars.
#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "settings/AppIndex.h"
#include "settings/AppsPage.h"
#include "settings/Kit.h"
#include "settings/Theme.h"

#include <unistd.h>

namespace {

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Desktop entries for a few applications.
struct Entries {
    QTemporaryDir data;
    Entries() {
        QDir().mkpath(data.path() + QStringLiteral("/applications/kde"));
        write(data.path() + QStringLiteral("/applications/org.example.Editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Editor\n");
        write(data.path() + QStringLiteral("/applications/kde/konsole.desktop"),
              "[Desktop Entry]\nType=Application\nName=Konsole & Co\n");
        write(data.path() + QStringLiteral("/applications/zeta.desktop"),
              "[Desktop Entry]\nType=Application\nName=Alpha\n");
        write(data.path() + QStringLiteral("/applications/site.desktop"),
              "[Desktop Entry]\nType=Link\nName=Site\n");
        // Helpers the desktop starts itself, never chosen from a list, and a deleted entry.
        write(data.path() + QStringLiteral("/applications/org.example.AccessPrompt.desktop"),
              "[Desktop Entry]\nType=Application\nName=Access Prompt\nNoDisplay=true\n");
        write(data.path() + QStringLiteral("/applications/org.example.Wallet.desktop"),
              "[Desktop Entry]\nType=Application\nName=KDE Wallet Service\nHidden=true\n");
    }
    QStringList dirs() const { return {data.path()}; }
};

} // namespace

TEST(AppsPage, TheApplicationsAMenuOffers) {
    Entries entries;
    AppIndex index(entries.dirs(), QStringLiteral("en_US"));
    const qint64 own = 4242;
    const std::vector<ClientWindow> windows{
        {QStringLiteral("org.example.Editor"), 10, true, false},
        {QStringLiteral("org.example.Editor"), 11, true, false}, // a second window: one entry
        {QStringLiteral("brisel"), own, true, false},            // our own
        {QStringLiteral("panel"), 12, true, true},               // skips the taskbar
        {QStringLiteral("dock"), 13, false, false},              // no normal window
        {QStringLiteral("kde-konsole"), 14, true, false},
        {QStringLiteral("zeta"), 15, true, false},
        {QStringLiteral("xterm"), 16, true, false}, // no entry: named by its id
        {QStringLiteral("excluded.App"), 17, true, false},
    };
    const auto offers = AppsPage::offered(windows, own, {QStringLiteral("excluded.App")}, index);
    std::vector<AppsPage::Offer> want{{QStringLiteral("zeta"), QStringLiteral("Alpha")},
                                      {QStringLiteral("org.example.Editor"), QStringLiteral("Editor")},
                                      {QStringLiteral("kde-konsole"), QStringLiteral("Konsole & Co")},
                                      {QStringLiteral("xterm"), QStringLiteral("xterm")}};
    EXPECT_EQ(offers, want);

    // Chosen files: their desktop-file ids, once each; links and other files give none.
    const QString apps = entries.data.path() + QStringLiteral("/applications/");
    EXPECT_EQ(
        AppsPage::idsOf({apps + QStringLiteral("kde/konsole.desktop"), apps + QStringLiteral("site.desktop"),
                         apps + QStringLiteral("org.example.Editor.desktop"),
                         apps + QStringLiteral("kde/konsole.desktop"), QStringLiteral("/etc/passwd")},
                        entries.dirs()),
        (QStringList{QStringLiteral("kde-konsole"), QStringLiteral("org.example.Editor")}));
    EXPECT_EQ(AppsPage::folders(entries.dirs()), QStringList{QDir::cleanPath(apps)});
}

TEST(AppsPage, ChoosingListsApplicationsByNameInTheWindowsLook) {
    Entries entries;
    AppIndex index(entries.dirs(), QStringLiteral("en_US"));
    QStringList shown;
    QColor background;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        background = dialog->palette().color(QPalette::Window);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("appList"));
        ASSERT_TRUE(list);
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        // The filter narrows the list; the chosen one is added by its id.
        dialog->findChild<QLineEdit*>(QStringLiteral("appFilter"))->setText(QStringLiteral("kons"));
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden()) list->item(i)->setSelected(true);
        dialog->findChild<QAbstractButton*>(QStringLiteral("addChosen"))->click();
    });
    const QStringList chosen = AppsPage::pickApps(nullptr, index);
    // Names as the desktop entries give them, sorted; never file names, nor entries hidden
    // from lists of applications.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Editor"),
                                  QStringLiteral("Konsole & Co")}));
    // A helper that runs is still named; a deleted entry is none.
    ASSERT_TRUE(index.find(QStringLiteral("org.example.AccessPrompt")));
    EXPECT_EQ(index.find(QStringLiteral("org.example.AccessPrompt"))->name, QStringLiteral("Access Prompt"));
    EXPECT_FALSE(index.find(QStringLiteral("org.example.Wallet")));
    EXPECT_EQ(background, Theme::window());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("kde-konsole")});
}

// An application installed after the index was read (the settings window open meanwhile)
// comes into the chooser while it is open; what was chosen stays chosen.
TEST(AppsPage, TheChooserReadsTheApplicationsAgain) {
    Entries entries;
    AppIndex index(entries.dirs(), QStringLiteral("en_US"));
    // The folder's time moves on, also on a file system that keeps it coarsely.
    QTest::qWait(20);
    write(entries.data.path() + QStringLiteral("/applications/org.example.Newcomer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Newcomer\n");
    QStringList shown;
    bool keptChoice = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("appList"));
        ASSERT_TRUE(list);
        list->item(0)->setSelected(true); // Alpha, read before
        (void)QTest::qWaitFor([&] { return list->count() == 4; }, 5000);
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        keptChoice = list->count() == 4 && list->item(0)->isSelected();
        dialog->findChild<QAbstractButton*>(QStringLiteral("addChosen"))->click();
    });
    const QStringList chosen = AppsPage::pickApps(nullptr, index);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Editor"),
                                  QStringLiteral("Konsole & Co"), QStringLiteral("Newcomer")}));
    EXPECT_TRUE(keptChoice);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("zeta")});
    EXPECT_TRUE(index.find(QStringLiteral("org.example.Newcomer")));
}

TEST(AppsPage, AnEntryTheUserDeletedHidesTheSystemsOne) {
    QTemporaryDir user, system;
    for (const QTemporaryDir* dir : {&user, &system})
        ASSERT_TRUE(QDir().mkpath(dir->path() + QStringLiteral("/applications")));
    write(user.path() + QStringLiteral("/applications/org.example.Wallet.desktop"),
          "[Desktop Entry]\nType=Application\nName=Wallet\nHidden=true\n");
    write(system.path() + QStringLiteral("/applications/org.example.Wallet.desktop"),
          "[Desktop Entry]\nType=Application\nName=Wallet\n");
    EXPECT_FALSE(AppIndex({user.path(), system.path()}, QStringLiteral("en_US"))
                     .find(QStringLiteral("org.example.Wallet")));
    EXPECT_TRUE(
        AppIndex({system.path()}, QStringLiteral("en_US")).find(QStringLiteral("org.example.Wallet")));
}

TEST(AppsPage, ExcludedAppsAndBarsPerApp) {
    SettingsRig s;
    s.rig.workspace.clients = {{QStringLiteral("org.example.Editor"), 10, true, false},
                               {QStringLiteral("xterm"), 11, true, false},
                               {QStringLiteral("brisel"), qint64(::getpid()), true, false}};
    s.model->setSettingsPage(QStringLiteral("apps"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<AppsPage*>(w.page(QStringLiteral("apps")));
    ASSERT_TRUE(page);
    auto* everyApp = s.find<QWidget>(QStringLiteral("everyApp"));
    EXPECT_FALSE(everyApp->isHidden());
    EXPECT_EQ(page->excludeOffers().size(), 2u) << "never this application";

    // The menu of running applications adds what is picked.
    auto* menuButton = s.find<QAbstractButton>(QStringLiteral("openAppsToExclude"));
    menuButton->click();
    auto* menu = menuButton->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().back()->trigger(); // xterm sorts after org.example.Editor
    menu->close();
    s.settle();
    EXPECT_EQ(s.rig.reread().textList(QStringLiteral("excludedApps")), QStringList{QStringLiteral("xterm")});
    EXPECT_TRUE(everyApp->isHidden());
    EXPECT_EQ(page->excludeOffers().size(), 1u) << "already excluded";

    // Remove takes every copy of the id.
    s.model->setExcludedApps({QStringLiteral("xterm"), QStringLiteral("a.b"), QStringLiteral("xterm")});
    s.settle();
    s.find<QAbstractButton>(QStringLiteral("include-xterm"))->click();
    s.settle();
    EXPECT_EQ(s.rig.reread().textList(QStringLiteral("excludedApps")), QStringList{QStringLiteral("a.b")});
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("excluded-a.b"))->isHidden());

    // Cards by id, whatever the order they came in; a chip hides and shows its action.
    s.model->addAppBar(QStringLiteral("zzz.last"));
    s.model->addAppBar(QStringLiteral("org.example.Editor"));
    s.settle();
    EXPECT_EQ(page->cards(), (QStringList{QStringLiteral("org.example.Editor"), QStringLiteral("zzz.last")}));
    EXPECT_EQ(page->barOffers().size(), 1u) << "an app with a bar of its own is not offered again";
    auto* copy = s.find<QAbstractButton>(QStringLiteral("chip-zzz.last-copy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isChecked());
    copy->click();
    s.settle();
    EXPECT_EQ(s.model->appHidden().at(QStringLiteral("zzz.last")), QStringList{QStringLiteral("copy")});
    EXPECT_FALSE(copy->isChecked());
    copy->click();
    s.settle();
    EXPECT_TRUE(s.model->appHidden().at(QStringLiteral("zzz.last")).isEmpty());
    EXPECT_EQ(page->cards().size(), 2) << "the card stays until Remove";
    // The last card stands as far from the card below as the cards between them.
    {
        auto* first = s.find<QWidget>(QStringLiteral("bar-org.example.Editor"));
        auto* last = s.find<QWidget>(QStringLiteral("bar-zzz.last"));
        auto* below = s.find<QWidget>(QStringLiteral("openAppsForBar"))->parentWidget()->parentWidget();
        const auto top = [&](QWidget* x) { return x->mapTo(&w, QPoint(0, 0)).y(); };
        const int between = top(last) - (top(first) + first->height());
        EXPECT_EQ(top(below) - (top(last) + last->height()), between);
    }
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/apps"));
    s.find<QAbstractButton>(QStringLiteral("removeBar-zzz.last"))->click();
    s.settle();
    EXPECT_EQ(page->cards(), QStringList{QStringLiteral("org.example.Editor")});
}
