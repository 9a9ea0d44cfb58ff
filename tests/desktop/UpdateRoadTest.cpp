// The self-update of an AppImage copy in the running tray application, against a scripted
// release feed on this machine: the About page's "Check now" and "Install" pressed with
// the pointer, the feed read, the signature and the program downloaded; a good signature
// puts the new program in the AppImage's place and starts it once Brisel has quit, a bad
// one leaves the AppImage as it was and Brisel running.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../app/FakeHttpServer.h"
#include "../app/Minisign.h"
#include "BriselAtspi.h"
#include "DesktopSupport.h"
#include "SelTestWindow.h"
#include "features/Updater.h"
#include "services/SettingsStore.h"

// Last: it brings Xlib's macros.
#include "BriselProcess.h"

namespace {

const QString kNewer = QStringLiteral("99.1.0");

// The whole screen into $BRISEL_SCREENSHOTS/<name>.png, when that is set.
void screenshot(const char* name) {
    const QByteArray folder = qgetenv("BRISEL_SCREENSHOTS");
    if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + '/' +
                                                         QString::fromLatin1(name) + QStringLiteral(".png"));
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An AppImage copy of Brisel: the real executable, told by $APPIMAGE that it runs from a
// file in a folder of the test's own, and a release feed serving a newer program.
class UpdateRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        image = dir.filePath("Brisel.AppImage");
        marker = dir.filePath("relaunched");
        QFile old(image);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldProgram);
        old.close();
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The new program tells the test it was started, and from where.
        newProgram = "#!/bin/sh\necho \"$0\" > '" + QFile::encodeName(marker) + "'\n";
        const QString name = QStringLiteral("Brisel-%1-%2.AppImage").arg(kNewer, Updater::architecture());
        comment = "timestamp:1700000000\tfile:" + name.toUtf8() + "\tversion:" + kNewer.toUtf8();
        const QString feed =
            QStringLiteral(R"({"tag_name":"v%1","body":"Notes","assets":[)"
                           R"({"name":"%2","browser_download_url":"%3/dl/app"},)"
                           R"({"name":"%2.minisig","browser_download_url":"%3/dl/app.minisig"}]})")
                .arg(kNewer, name, server.url());
        server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed.toUtf8()));
        server.respond("/dl/app", FakeResponse::whole(200, newProgram, "application/octet-stream"));
    }

    // As an AppImage with the release key, or as the copy in its build folder, or as an
    // AppImage with no key at all (none built in, none set).
    enum class Copy { appImage, buildFolder, noKey };
    void start(Copy copy = Copy::appImage) {
        if (copy != Copy::buildFolder)
            qputenv("APPIMAGE", QFile::encodeName(image));
        else
            qunsetenv("APPIMAGE");
        const bool started = brisel.start(BRISEL_EXE, [&](SettingsStore& store) {
            store.setBool(QStringLiteral("automatic"), false);
            store.setBool(QStringLiteral("autoUpdate"), false);
            store.setText(QStringLiteral("updateRepo"), QStringLiteral("me/app"));
            store.setText(QStringLiteral("updateHost"), server.url());
            if (copy != Copy::noKey) store.setText(QStringLiteral("updatePublicKey"), signer.publicKey());
            store.setText(QStringLiteral("settingsPage"), QStringLiteral("about"));
        });
        qunsetenv("APPIMAGE");
        ASSERT_TRUE(started) << brisel.logText();
        // A second launch asks the running one for its settings window.
        QProcess second;
        second.setProcessEnvironment(brisel.process.processEnvironment());
        second.start(BRISEL_EXE, {});
        ASSERT_TRUE(second.waitForFinished(30000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return showsWindow(brisel.pid(), QStringLiteral("Brisel Settings")); }, 15000))
            << topLevels(brisel.pid());
    }

    // "Check now", then "Install <version>", each clicked with the pointer.
    void checkAndInstall(const char* shot) {
        const auto check = showingButtonFrame(brisel.pid(), QStringLiteral("Check for updates now"));
        ASSERT_TRUE(check) << topLevels(brisel.pid());
        SelUser::click(check->center());
        const auto install = showingButtonFrame(brisel.pid(), QStringLiteral("Install ") + kNewer);
        ASSERT_TRUE(install) << "no install button after the check\n" << brisel.logText();
        screenshot(shot);
        SelUser::click(install->center());
    }

    Signer signer;
    FakeHttpServer server;
    QTemporaryDir dir;
    QString image, marker;
    const QByteArray oldProgram = "#!/bin/sh\necho old\n";
    QByteArray newProgram, comment;
    BriselProcess brisel;
};

} // namespace

TEST_F(UpdateRoad, AGoodSignatureReplacesTheAppImageAndStartsTheNewProgram) {
    server.respond("/dl/app.minisig",
                   FakeResponse::whole(200, signer.sign(newProgram, comment), "text/plain"));
    start();
    checkAndInstall("update-available");
    // The fake server answers from this thread's event loop: waited for with it turning, so a
    // download asked for after the click is still served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return brisel.process.state() == QProcess::NotRunning; }, 30000))
        << "Brisel did not quit for the new program\n"
        << brisel.logText();
    EXPECT_EQ(brisel.process.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 20000))
        << "the new program never started";
    EXPECT_EQ(QString::fromUtf8(contents(marker)).trimmed(), image) << "started from the AppImage's own path";
    EXPECT_EQ(contents(image), newProgram);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(image).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(QDir(dir.path()).entryList({".brisel-update-*"}, QDir::Hidden | QDir::Files).isEmpty());
    std::vector<QByteArray> paths;
    for (const auto& r : server.requests)
        paths.push_back(r.path);
    EXPECT_EQ(paths,
              (std::vector<QByteArray>{"/repos/me/app/releases/latest", "/dl/app.minisig", "/dl/app"}));
}

TEST_F(UpdateRoad, ABadSignatureLeavesTheAppImageAndBriselRunning) {
    const Signer other;
    server.respond("/dl/app.minisig",
                   FakeResponse::whole(200, other.sign(newProgram, comment), "text/plain"));
    start();
    checkAndInstall("update-before-bad-signature");
    const QString refused =
        QStringLiteral("The download is not signed with the release key, so it was not installed.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNode(brisel.pid(), refused); }, 20000)) << brisel.logText();
    screenshot("update-bad-signature");
    EXPECT_EQ(brisel.process.state(), QProcess::Running);
    EXPECT_EQ(contents(image), oldProgram);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(QDir(dir.path()).entryList({".brisel-update-*"}, QDir::Hidden | QDir::Files).isEmpty());
    EXPECT_TRUE(showingButtonFrame(brisel.pid(), QStringLiteral("Install ") + kNewer))
        << "the update stays for another try";
}

TEST_F(UpdateRoad, ACopyThatCannotInstallSaysHowToUpdateIt) {
    // The copy in its build folder checks when asked and says how it is updated.
    start(Copy::buildFolder);
    const auto check = showingButtonFrame(brisel.pid(), QStringLiteral("Check for updates now"));
    ASSERT_TRUE(check) << topLevels(brisel.pid());
    SelUser::click(check->center());
    const QString how =
        QStringLiteral("Version %1 is available. Build the new release from its source.").arg(kNewer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNode(brisel.pid(), how); }, 20000)) << brisel.logText();
    screenshot("update-build-folder");
    EXPECT_FALSE(showsNode(brisel.pid(), QStringLiteral("Install ") + kNewer)) << "no install button";
    EXPECT_TRUE(showsNode(brisel.pid(), QStringLiteral("Check for updates now")));
}

TEST_F(UpdateRoad, AnAppImageWithoutAReleaseKeyChecksButSaysToDownload) {
    if (!Updater::builtInKey().isEmpty()) GTEST_SKIP() << "this build has a release key built in";
    start(Copy::noKey);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsNode(brisel.pid(), QStringLiteral("Check for updates every day")); }, 20000))
        << topLevels(brisel.pid());
    const auto check = showingButtonFrame(brisel.pid(), QStringLiteral("Check for updates now"));
    ASSERT_TRUE(check) << topLevels(brisel.pid());
    SelUser::click(check->center());
    const QString how =
        QStringLiteral("Version %1 is available. Download the new AppImage from the release page.")
            .arg(kNewer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNode(brisel.pid(), how); }, 20000)) << brisel.logText();
    screenshot("update-no-key");
    EXPECT_FALSE(showsNode(brisel.pid(), QStringLiteral("Install ") + kNewer)) << "no install button";
    std::vector<QByteArray> paths;
    for (const auto& r : server.requests)
        paths.push_back(r.path);
    EXPECT_EQ(paths, std::vector<QByteArray>{"/repos/me/app/releases/latest"}) << "nothing downloaded";
    EXPECT_EQ(contents(image), oldProgram);
}
