// The updater against a local release feed with keys made here: versions, the feed's
// answers, the install kinds, minisign signatures, and an AppImage that replaces itself
// safely or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sodium.h>
#include <sys/stat.h>

#include "FakeHttpServer.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "features/Updater.h"
#include "features/Updates.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A minisign key pair and signatures made with it.
struct Signer {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    QByteArray id = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    Signer() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk, sk);
    }
    QString publicKey() const {
        return "untrusted comment: minisign public key\n" +
               QString::fromLatin1(("Ed" + id + QByteArray(reinterpret_cast<const char*>(pk), 32)).toBase64());
    }
    QByteArray sign(const QByteArray& content, const QByteArray& comment, const char* alg = "ED") const {
        unsigned char hash[64];
        crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()),
                           nullptr, 0);
        unsigned char sig[64];
        crypto_sign_detached(sig, nullptr, hash, 64, sk);
        const QByteArray sigBytes(reinterpret_cast<const char*>(sig), 64);
        const QByteArray global = sigBytes + comment;
        unsigned char gsig[64];
        crypto_sign_detached(gsig, nullptr, reinterpret_cast<const unsigned char*>(global.constData()),
                             size_t(global.size()), sk);
        return "untrusted comment: signature from minisign secret key\n" + (alg + id + sigBytes).toBase64() +
               "\ntrusted comment: " + comment + "\n" +
               QByteArray(reinterpret_cast<const char*>(gsig), 64).toBase64() + "\n";
    }
};

QByteArray hashOf(const QByteArray& content) {
    QByteArray hash(64, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), 64,
                       reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()), nullptr, 0);
    return hash;
}

const QString newer = QStringLiteral("99.1.0");
QString assetName(const QString& version) {
    return QStringLiteral("Brisel-%1-%2.AppImage").arg(version, Updater::architecture());
}

QByteArray feed(const FakeHttpServer& server, const QString& tag, bool assets = true) {
    QString json = QStringLiteral(R"({"tag_name":"%1","body":"Notes","assets":[)").arg(tag);
    if (assets) {
        const QString name = assetName(newer);
        json += QStringLiteral(R"({"name":"Brisel-%1-x86_64.dmg","browser_download_url":"%2/dl/x.dmg"},)")
                    .arg(newer, server.url());
        json += QStringLiteral(R"({"name":"%1","browser_download_url":"%2/dl/app"},)").arg(name, server.url());
        json += QStringLiteral(R"({"name":"%1.minisig","browser_download_url":"%2/dl/app.minisig"})")
                    .arg(name, server.url());
    }
    return (json + "]}").toUtf8();
}

struct Feed {
    FakeHttpServer server;
    ModelRig rig;
    std::unique_ptr<BriselModel> m = rig.make();
    Updates updates{*m};
    Feed() {
        m->updates = &updates;
        rig.store.setText(Updates::hostKey, server.url());
        m->setUpdateRepo(QStringLiteral("me/app"));
        updates.setWhere({Updater::Install::installed, {}});
    }
};

} // namespace

TEST(Updater, VersionsCompareByTheirNumbers) {
    EXPECT_GT(Updater::compareVersions("1.10.0", "1.9.3"), 0);
    EXPECT_EQ(Updater::compareVersions("1.9.3", "1.9.3"), 0);
    EXPECT_GT(Updater::compareVersions("2", "1.9"), 0);
    EXPECT_LT(Updater::compareVersions("1.9", "1.9.1"), 0);
    EXPECT_EQ(Updater::compareVersions("1.09", "1.9"), 0);
}

TEST(Updater, NamesAndHostsAreCheckedBeforeARequest) {
    for (const char* good : {"brisel-app/brisel", "me/my.app_2"}) EXPECT_TRUE(Updater::repoNameValid(good)) << good;
    for (const char* bad : {"", "me", "me/app/x", "../x", "me/..", "me/a b", "me/a?b", "me/$(id)", "me/a%2Fb"})
        EXPECT_FALSE(Updater::repoNameValid(bad)) << bad;
    EXPECT_TRUE(Updater::feedHost("https://api.github.com"));
    EXPECT_TRUE(Updater::feedHost("http://127.0.0.1:8080"));
    EXPECT_TRUE(Updater::feedHost("http://[::1]:8080"));
    EXPECT_FALSE(Updater::feedHost("http://example.com"));
    EXPECT_FALSE(Updater::feedHost("ftp://127.0.0.1"));
    EXPECT_EQ(Updater::releaseURL(QUrl("https://h.example/api/"), "me/app").toString(),
              "https://h.example/api/repos/me/app/releases/latest");
}

TEST(Updater, InstallKinds) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("build/app");
    QFile(dir.filePath("build/CMakeCache.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(Updater::where(dir.filePath("build/app/brisel")).kind, Updater::Install::buildFolder);
    EXPECT_EQ(Updater::where("/usr/bin/brisel").kind, Updater::Install::package);
    QFile image(dir.filePath("Brisel.AppImage"));
    image.open(QIODevice::WriteOnly);
    image.close();
    EnvVar appImage("APPIMAGE", image.fileName().toUtf8());
    const auto where = Updater::where("/tmp/.mount_x/usr/bin/brisel");
    EXPECT_EQ(where.kind, Updater::Install::appImage);
    EXPECT_EQ(where.appImage, image.fileName());
}

TEST(Updater, SignaturesMustBeGoodAndNameTheFileAndVersion) {
    Signer signer, other;
    const auto key = Updater::parseKey(signer.publicKey());
    ASSERT_TRUE(key);
    const QByteArray content = "the new program";
    const QString name = assetName(newer);
    const QByteArray comment = "timestamp:1\tfile:" + name.toUtf8() + "\thashed";
    EXPECT_TRUE(Updater::verify(*key, signer.sign(content, comment), hashOf(content), name, newer));
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, comment), hashOf("tampered"), name, newer));
    EXPECT_FALSE(Updater::verify(*key, other.sign(content, comment), hashOf(content), name, newer)) << "another key";
    const QByteArray older = "timestamp:1\tfile:" + assetName("99.0.0").toUtf8() + "\thashed";
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, older), hashOf(content), name, newer))
        << "a signature naming another version";
    QByteArray edited = signer.sign(content, comment).replace("hashed", "hashes");
    EXPECT_FALSE(Updater::verify(*key, edited, hashOf(content), name, newer)) << "an edited trusted comment";
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, comment, "Ed"), hashOf(content), name, newer))
        << "only the prehashed form";
    EXPECT_FALSE(Updater::parseKey("not a key"));
}

TEST(Updater, ChecksReportNewerSameAndBrokenAnswers) {
    Feed f;
    struct Case {
        const char* name;
        FakeResponse answer;
        bool quietly;
        bool update;
        QString message; // empty: unchanged
    };
    const QString latest = QStringLiteral("You have the latest version (%1).").arg(Updater::currentVersion());
    const QString available =
        QStringLiteral("Version %1 is available. Build and install the new release from its source.").arg(newer);
    const std::vector<Case> cases = {
        {"newer", FakeResponse::whole(200, feed(f.server, "v" + newer)), false, true, available},
        {"newer, quietly", FakeResponse::whole(200, feed(f.server, "v" + newer)), true, true, available},
        {"the same", FakeResponse::whole(200, feed(f.server, Updater::currentVersion())), false, false,
         latest},
        {"no release", FakeResponse::whole(404, "{}"), false, false, latest},
        {"no release, quietly", FakeResponse::whole(404, "{}"), true, false, QString()},
        {"malformed", FakeResponse::whole(200, "{\"tag\":"), false, false,
         "Could not check: the release feed gave an answer it cannot read."},
        {"server error", FakeResponse::whole(500, "oops"), false, false,
         "Could not check: the release feed answered 500."},
    };
    for (const Case& c : cases) {
        f.m->setUpdateMessage(std::nullopt);
        f.m->setUpdate(std::nullopt);
        f.server.respond("/repos/me/app/releases/latest", c.answer);
        QCoro::waitFor(f.updates.check(c.quietly));
        EXPECT_EQ(f.m->update().has_value(), c.update) << c.name;
        EXPECT_EQ(f.m->updateMessage().value_or(QString()).toStdString(), c.message.toStdString()) << c.name;
    }
    const auto& request = f.server.requests.back();
    EXPECT_EQ(request.headers.value("accept"), "application/vnd.github+json");
    EXPECT_EQ(request.headers.value("user-agent"), "Brisel-Updater");

    // A repository name that could steer the request path is never sent.
    const size_t sent = f.server.requests.size();
    f.m->setUpdateRepo(QStringLiteral("../../x"));
    QCoro::waitFor(f.updates.check(false));
    EXPECT_EQ(f.server.requests.size(), sent);
    EXPECT_TRUE(f.m->updateMessage()->startsWith("Could not check: "));
}

TEST(Updater, AnAppImageWithoutItsAssetsHasNoUpdate) {
    Feed f;
    QTemporaryDir dir;
    f.updates.setWhere({Updater::Install::appImage, dir.filePath("Brisel.AppImage")});
    f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer, false)));
    QCoro::waitFor(f.updates.check(false));
    EXPECT_FALSE(f.m->update());
}

namespace {

// An AppImage copy in a folder whose name holds spaces, quotes and $(...).
struct Installed {
    Feed f;
    Signer signer;
    QTemporaryDir dir;
    QString folder, program, marker;
    const QByteArray oldProgram = "#!/bin/sh\necho old\n";
    QByteArray newProgram;
    bool quit = false;

    Installed() {
        folder = dir.filePath("my apps 'x' $(touch pwned)");
        QDir().mkpath(folder);
        program = folder + "/Brisel.AppImage";
        marker = dir.filePath("relaunched");
        QFile p(program);
        p.open(QIODevice::WriteOnly);
        p.write(oldProgram);
        p.close();
        p.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The new program says where it was started and with what, for the relauncher.
        newProgram = "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n";
        f.rig.store.setText(Updates::publicKeyKey, signer.publicKey());
        f.updates.setWhere({Updater::Install::appImage, program});
        f.updates.setQuit([this] { quit = true; });
        f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer)));
        QCoro::waitFor(f.updates.check(true));
    }
    void serve(const QByteArray& file, const QByteArray& signature) {
        f.server.respond("/dl/app", FakeResponse::whole(200, file, "application/octet-stream"));
        f.server.respond("/dl/app.minisig", FakeResponse::whole(200, signature, "text/plain"));
    }
    QByteArray comment(const QString& version) const {
        return "timestamp:1\tfile:" + assetName(version).toUtf8() + "\thashed";
    }
    QByteArray programNow() const {
        QFile p(program);
        p.open(QIODevice::ReadOnly);
        return p.readAll();
    }
    QStringList leftovers() const { return QDir(folder).entryList({".brisel-update-*"}, QDir::Hidden | QDir::Files); }
};

ino_t inodeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

TEST(Updater, AGoodSignatureReplacesTheProgramAndRelaunchesIt) {
    Installed in;
    ASSERT_TRUE(in.f.m->update());
    const ino_t before = inodeOf(in.program);
    in.serve(in.newProgram, in.signer.sign(in.newProgram, in.comment(newer)));
    // The relauncher waits for a process of the test's own instead of the test itself.
    QProcess sleeper;
    sleeper.start("sleep", {"0.3"});
    ASSERT_TRUE(sleeper.waitForStarted());
    in.f.updates.setRelaunchWaitsFor(sleeper.processId());
    QCoro::waitFor(in.f.updates.install());
    EXPECT_TRUE(in.quit);
    EXPECT_EQ(in.programNow(), in.newProgram);
    EXPECT_NE(inodeOf(in.program), before) << "a new file, swapped in";
    struct stat st {};
    ::stat(QFile::encodeName(in.program).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(in.leftovers().isEmpty());
    sleeper.waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000)) << "the relauncher started it";
    QFile m(in.marker);
    m.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromUtf8(m.readAll()).trimmed(), in.program) << "the path passed intact";
    EXPECT_FALSE(QFile::exists(in.folder + "/pwned"));
    EXPECT_FALSE(QFile::exists("pwned"));
}

TEST(Updater, ATamperedOrMisnamedDownloadLeavesTheProgramAlone) {
    struct Case {
        const char* name;
        bool tamper;
        QString signedVersion;
    };
    for (const Case& c : {Case{"tampered", true, newer}, Case{"another version's signature", false, "99.0.0"}}) {
        Installed in;
        const ino_t before = inodeOf(in.program);
        const QByteArray sig = in.signer.sign(in.newProgram, in.comment(c.signedVersion));
        in.serve(c.tamper ? in.newProgram + "rm -rf ~\n" : in.newProgram, sig);
        QCoro::waitFor(in.f.updates.install());
        EXPECT_FALSE(in.quit) << c.name;
        EXPECT_EQ(in.f.m->updateMessage(),
                  QString("The download is not signed with the release key, so it was not installed."))
            << c.name;
        EXPECT_EQ(in.programNow(), in.oldProgram) << c.name;
        EXPECT_EQ(inodeOf(in.program), before) << c.name;
        EXPECT_TRUE(in.leftovers().isEmpty()) << "a failed install removes its download: " << c.name;
        EXPECT_TRUE(in.f.m->update()) << "the update stays for another try";
    }
}

TEST(Updater, AMissingDownloadOrKeyIsAnErrorLine) {
    Installed in;
    in.f.server.respond("/dl/app.minisig", FakeResponse::whole(404, "missing", "text/plain"));
    QCoro::waitFor(in.f.updates.install());
    EXPECT_TRUE(in.f.m->updateMessage()->startsWith("Could not update: ")) << in.f.m->updateMessage()->toStdString();
    EXPECT_EQ(in.programNow(), in.oldProgram);

    in.f.rig.store.setText(Updates::publicKeyKey, QString());
    QCoro::waitFor(in.f.updates.install());
    EXPECT_EQ(in.f.m->updateMessage(),
              QString("Could not update: no release key is set, so the download cannot be checked."));
    EXPECT_TRUE(in.leftovers().isEmpty());
}

TEST(Updater, ACopyFromItsBuildFolderNeverChecks) {
    Feed f;
    f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer)));
    f.updates.setWhere({Updater::Install::buildFolder, {}});
    f.updates.scheduleUpdateChecks();
    EXPECT_EQ(f.m->updateTimer, nullptr);
    f.updates.setWhere({Updater::Install::package, {}});
    f.updates.scheduleUpdateChecks();
    ASSERT_NE(f.m->updateTimer, nullptr);
    EXPECT_EQ(f.m->updateTimer->interval(), 86400 * 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m->update().has_value(); }, 20000)) << "a quiet check at once";
    EXPECT_EQ(f.m->updateMessage(), QString("Version 99.1.0 is available. Update it with your package manager."));
    EXPECT_EQ(f.server.requests.size(), 1u);
}

TEST(Updater, OneInstallAtATime) {
    Installed in;
    FakeResponse slow = FakeResponse::whole(200, in.newProgram, "application/octet-stream");
    slow.delayMs = 300;
    in.f.server.respond("/dl/app", slow);
    in.f.server.respond(
        "/dl/app.minisig",
        FakeResponse::whole(200, in.signer.sign(in.newProgram, in.comment(newer)), "text/plain"));
    QProcess sleeper;
    sleeper.start("sleep", {"0.3"});
    ASSERT_TRUE(sleeper.waitForStarted());
    in.f.updates.setRelaunchWaitsFor(sleeper.processId());
    in.f.updates.installUpdate();
    EXPECT_TRUE(in.f.updates.installing());
    QCoro::waitFor(in.f.updates.install()); // returns at once: one is under way
    EXPECT_TRUE(in.f.updates.installing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return in.quit; }, 20000));
    EXPECT_EQ(in.programNow(), in.newProgram);
    // One download of each file.
    int downloads = 0;
    for (const auto& r : in.f.server.requests) downloads += r.path.startsWith("/dl/") ? 1 : 0;
    EXPECT_EQ(downloads, 2);
    sleeper.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000));
}
