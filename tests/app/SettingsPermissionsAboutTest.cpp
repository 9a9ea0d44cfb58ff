// The Permissions and About pages over the real model: the accessibility bus's states, the
// export and import dialogs, the update row and the way to the feedback form.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "TestSupport.h"
#include "features/Updater.h"
#include "features/Updates.h"
#include "settings/AboutPage.h"
#include "settings/Kit.h"
#include "settings/PermissionsPage.h"

namespace {

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

// A minisign public key line (its signatures are never checked here).
QString releaseKey() {
    return QString::fromLatin1(("Ed" + QByteArray(40, '\x01')).toBase64());
}

} // namespace

TEST(PermissionsPage, FollowsTheAccessibilityBus) {
    const EnvVar session("XDG_SESSION_TYPE", "x11");
    SettingsRig s;
    s.rig.accessibilityBus.current = AccessibilityBus::State::off;
    s.model->setSettingsPage(QStringLiteral("permissions"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<PermissionsPage*>(w.page(QStringLiteral("permissions")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return s.rig.accessibilityBus.queries >= 1; }));
    s.settle();
    auto* row = s.find<QWidget>(QStringLiteral("accessibilityRow"));
    auto* subtitle = row->findChild<Kit::RowText*>()->subtitleLabel();
    auto* word = s.find<QLabel>(QStringLiteral("accessibilityWord"));
    auto* turnOn = s.find<QAbstractButton>(QStringLiteral("turnOnAccessibility"));
    EXPECT_TRUE(subtitle->text().startsWith(QStringLiteral("Off."))) << subtitle->text().toStdString();
    EXPECT_EQ(word->text(), QStringLiteral("Off"));
    EXPECT_FALSE(turnOn->isHidden());
    auto* restartNote = page->findChild<Kit::Note*>();
    ASSERT_TRUE(restartNote);
    EXPECT_FALSE(restartNote->isHidden()) << "the restart note shows while accessibility is off";
    ASSERT_TRUE(waitFor([&] { return page->notifications().has_value(); }));
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("notificationsWord"))->text(), QStringLiteral("On"));
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/permissions-off"));

    // A failed switch-on says why; the state stays off.
    s.rig.accessibilityBus.failure = QStringLiteral("The accessibility bus did not answer.");
    turnOn->click();
    ASSERT_TRUE(waitFor([&] {
        return row->findChild<Kit::RowText*>()->warningLabel()->text() ==
               QStringLiteral("The accessibility bus did not answer.");
    }));
    EXPECT_EQ(word->text(), QStringLiteral("Off"));

    s.rig.accessibilityBus.failure.reset();
    turnOn->click();
    ASSERT_TRUE(waitFor([&] { return word->text() == QLatin1String("On"); }));
    EXPECT_EQ(s.rig.accessibilityBus.turnOns, 2);
    EXPECT_EQ(subtitle->text(), QStringLiteral("On. Brisel can read your selection and paste edits."));
    EXPECT_TRUE(turnOn->isHidden());
    EXPECT_TRUE(row->findChild<Kit::RowText*>()->warningLabel()->isHidden());
    EXPECT_TRUE(restartNote->isHidden()) << "the restart note shows while the row reads On";

    // Turned off elsewhere: "Check again" asks again.
    s.rig.accessibilityBus.current = AccessibilityBus::State::off;
    const int asked = s.rig.accessibilityBus.queries;
    s.find<QAbstractButton>(QStringLiteral("checkAgain"))->click();
    ASSERT_TRUE(waitFor([&] { return word->text() == QLatin1String("Off"); }));
    EXPECT_GT(s.rig.accessibilityBus.queries, asked);
    EXPECT_EQ(page->busState(), AccessibilityBus::State::off);
    EXPECT_FALSE(restartNote->isHidden());
}

TEST(PermissionsPage, SaysWhetherANotificationServerAnswers) {
    for (const bool up : {true, false}) {
        SettingsRig s;
        s.rig.notifier.up = up;
        s.model->setSettingsPage(QStringLiteral("permissions"));
        SettingsWindow& w = s.open();
        auto* page = qobject_cast<PermissionsPage*>(w.page(QStringLiteral("permissions")));
        ASSERT_TRUE(page);
        auto* word = s.find<QLabel>(QStringLiteral("notificationsWord"));
        ASSERT_TRUE(word);
        ASSERT_TRUE(waitFor([&] { return page->notifications() == up; }));
        EXPECT_EQ(word->text(), up ? QStringLiteral("On") : QStringLiteral("Off"));
        const QString subtitle = s.find<QWidget>(QStringLiteral("notificationsRow"))
                                     ->findChild<Kit::RowText*>()
                                     ->subtitleLabel()
                                     ->text();
        EXPECT_TRUE(subtitle.startsWith(up ? QStringLiteral("On.") : QStringLiteral("Off.")))
            << subtitle.toStdString();
        // Checked again, asked again.
        s.rig.notifier.up = !up;
        s.find<QAbstractButton>(QStringLiteral("checkAgain"))->click();
        ASSERT_TRUE(waitFor([&] { return page->notifications() == !up; }));
    }
}

TEST(AboutPage, TransferUpdatesAndFeedback) {
    SettingsRig s;
    s.rig.store.setText(Updates::publicKeyKey, releaseKey());
    s.model.app().updates()->setWhere({Updater::Install::appImage, QStringLiteral("/tmp/Brisel.AppImage")});
    s.model->setSettingsPage(QStringLiteral("about"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<AboutPage*>(w.page(QStringLiteral("about")));
    ASSERT_TRUE(page);
    auto subtitleOf = [&](const char* button) {
        return s.find<QWidget>(QString::fromLatin1(button))
            ->parentWidget()
            ->findChild<Kit::RowText*>()
            ->subtitleLabel()
            ->text();
    };
    const QString defaultTransfer = subtitleOf("exportSettings");
    EXPECT_TRUE(defaultTransfer.startsWith(QStringLiteral("Saves your actions")));
    EXPECT_EQ(subtitleOf("checkUpdates"),
              AboutPage::updateLine(Updater::currentVersion(), s.model->updateRepo()));
    EXPECT_EQ(s.find<QAbstractButton>(QStringLiteral("exportSettings"))->text(), QStringLiteral("Export…"));
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/about"));

    // An export through the page's own dialog names the file in the subtitle.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("moved.plist"));
    s.find<QAbstractButton>(QStringLiteral("exportSettings"))->click();
    ASSERT_TRUE(page->fileDialog());
    EXPECT_TRUE(page->fileDialog()->testOption(QFileDialog::DontUseNativeDialog));
    page->fileDialog()->selectFile(path);
    static_cast<QDialog*>(page->fileDialog())->accept();
    s.settle();
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(s.model.commands().transferMessage());
    EXPECT_EQ(subtitleOf("exportSettings"), *s.model.commands().transferMessage());
    // A cancelled second one restores the default.
    s.find<QAbstractButton>(QStringLiteral("exportSettings"))->click();
    ASSERT_TRUE(page->fileDialog());
    page->fileDialog()->reject();
    s.settle();
    EXPECT_FALSE(s.model.commands().transferMessage());
    EXPECT_EQ(subtitleOf("exportSettings"), defaultTransfer);

    // A release found turns the button into the install button.
    s.model.live().setUpdate(Updater::Release{QStringLiteral("9.9.9"), {}, {}, {}, {}});
    s.settle();
    EXPECT_TRUE(s.find<QWidget>(QStringLiteral("checkUpdates"))->isHidden());
    EXPECT_EQ(s.find<QAbstractButton>(QStringLiteral("installUpdate"))->text(),
              QStringLiteral("Install 9.9.9"));
    s.model.live().setUpdateMessage(QStringLiteral("<b>Brisel 9.9.9 is out.</b>"));
    s.settle();
    EXPECT_EQ(subtitleOf("installUpdate"), QStringLiteral("<b>Brisel 9.9.9 is out.</b>"));

    auto* daily = s.find<Kit::Switch>(QStringLiteral("autoUpdate"));
    const bool was = s.model->autoUpdate();
    daily->click();
    s.settle();
    EXPECT_EQ(s.model->autoUpdate(), !was);

    s.find<QAbstractButton>(QStringLiteral("sendFeedback"))->click();
    s.settle();
    EXPECT_EQ(s.model->settingsPage(), QStringLiteral("feedback"));
}

TEST(AboutPage, TheTransferDialogsProposeTheirFileNamesOnly) {
    // A home without a Documents folder: its name must not turn up as a file name.
    QTemporaryDir home;
    EnvVar homeVar("HOME", home.path().toUtf8());
    EnvVar config("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    SettingsRig s;
    s.model->setSettingsPage(QStringLiteral("about"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<AboutPage*>(w.page(QStringLiteral("about")));
    ASSERT_TRUE(page);
    const std::pair<const char*, QString> cases[] = {
        {"exportSettings", QStringLiteral("Brisel settings.plist")},
        {"importSettings", QString()},
    };
    for (const auto& [button, name] : cases) {
        s.find<QAbstractButton>(QString::fromLatin1(button))->click();
        ASSERT_TRUE(page->fileDialog()) << button;
        auto* field = page->fileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field) << button;
        EXPECT_EQ(field->text(), name) << button;
        EXPECT_EQ(QDir(page->fileDialog()->directory()).absolutePath(), QDir(home.path()).absolutePath())
            << button;
        page->fileDialog()->reject();
        s.settle();
    }
}

TEST(AboutPage, TheUpdateRowFollowsTheKeyAndTheKindOfInstall) {
    struct Case {
        const char* name;
        bool key;
        Updater::Install kind;
        bool pending;
        QString subtitle; // empty: the update line
        bool check, install, daily;
    };
    const std::vector<Case> cases = {
        {"no key built in", false, Updater::Install::appImage, false, {}, true, false, true},
        {"no key, an AppImage with a release", false, Updater::Install::appImage, true,
         "Version 9.9.9 is available. Download the new AppImage from the release page.", true, false, true},
        {"no key, a package with a release", false, Updater::Install::package, true,
         "Version 9.9.9 is available. Update it with your package manager.", true, false, true},
        {"an AppImage", true, Updater::Install::appImage, false, {}, true, false, true},
        {"an AppImage with a release", true, Updater::Install::appImage, true, {}, false, true, true},
        {"a package with a release", true, Updater::Install::package, true,
         "Version 9.9.9 is available. Update it with your package manager.", true, false, true},
        {"a Flatpak with a release", true, Updater::Install::flatpak, true,
         "Version 9.9.9 is available. Update it with “flatpak update”.", true, false, true},
        {"a copy built and installed, with a release", true, Updater::Install::installed, true,
         "Version 9.9.9 is available. Build and install the new release from its source.", true, false, true},
    };
    for (const Case& c : cases) {
        SettingsRig s;
        s.rig.store.setText(Updates::publicKeyKey, c.key ? releaseKey() : QString());
        s.model.app().updates()->setWhere({c.kind, QStringLiteral("/tmp/Brisel.AppImage")});
        if (c.pending) s.model.live().setUpdate(Updater::Release{QStringLiteral("9.9.9"), {}, {}, {}, {}});
        s.model->setSettingsPage(QStringLiteral("about"));
        s.open();
        s.settle();
        auto* check = s.find<QWidget>(QStringLiteral("checkUpdates"));
        const QString subtitle = check->parentWidget()->findChild<Kit::RowText*>()->subtitleLabel()->text();
        EXPECT_EQ(subtitle, c.subtitle.isEmpty()
                                ? AboutPage::updateLine(Updater::currentVersion(), s.model->updateRepo())
                                : c.subtitle)
            << c.name;
        EXPECT_EQ(!check->isHidden(), c.check) << c.name;
        EXPECT_EQ(!s.find<QWidget>(QStringLiteral("installUpdate"))->isHidden(), c.install) << c.name;
        EXPECT_EQ(!s.find<QWidget>(QStringLiteral("autoUpdate"))->parentWidget()->isHidden(), c.daily)
            << c.name;
    }
}
