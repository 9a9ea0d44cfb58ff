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
#include "Minisign.h"
#include "ModelState.h"
#include "TestSupport.h"
#include "features/Updater.h"
#include "features/Updates.h"

// GoogleTest finds this by argument-dependent lookup, which searches the namespaces of
// std::optional and QString. It therefore has to stand in the global namespace; inside the unnamed
// one below it would not be found. The quotes tell an empty string from no value in a failure
// message.
inline void PrintTo(const std::optional<QString>& s, std::ostream* os) {
    *os << (s ? '"' + s->toStdString() + '"' : std::string("none"));
}

namespace {

// High enough to outrank the version being built, so a feed carrying it offers an update.
const QString newer = QStringLiteral("99.1.0");
// The file name carries this machine's architecture, so the feed's AppImage fits wherever the
// tests run.
QString assetName(const QString& version) {
    return QStringLiteral("Brisel-%1-%2.AppImage").arg(version, Updater::architecture());
}

// The answer of the release feed as JSON. The tag and the version in the file names are separate,
// so a test can announce one version and hand out the file of another; with assets false the list
// stays empty.
QByteArray feed(const FakeHttpServer& server, const QString& tag, bool assets = true,
                const QString& assetVersion = newer) {
    // The tag goes in unescaped, so a caller can pass a JSON escape: a backslash followed by n
    // becomes a real line break once the feed is parsed.
    QString json = QStringLiteral(R"({"tag_name":"%1","body":"Notes","assets":[)").arg(tag);
    if (assets) {
        const QString name = assetName(assetVersion);
        // A disk image for another system stands first, so an updater that took the first asset
        // without looking at its name would pick the wrong one.
        json += QStringLiteral(R"({"name":"Brisel-%1-x86_64.dmg","browser_download_url":"%2/dl/x.dmg"},)")
                    .arg(newer, server.url());
        json +=
            QStringLiteral(R"({"name":"%1","browser_download_url":"%2/dl/app"},)").arg(name, server.url());
        // The signature is listed under the program's name plus ".minisig".
        json += QStringLiteral(R"({"name":"%1.minisig","browser_download_url":"%2/dl/app.minisig"})")
                    .arg(name, server.url());
    }
    return (json + "]}").toUtf8();
}

// An Updates object wired to a local server and to settings held by the rig. The order of the
// members matters: updates keeps references to the model, the live state, the store and the log,
// so it is declared last, built after them and destroyed before them.
struct Feed {
    FakeHttpServer server;
    PlatformRig rig;
    ModelState state{rig};
    // The model.
    BriselModel* m = state.model.get();
    Updates updates{Updates::Context{*m, *state.live, rig.store, rig.log}};
    LiveState& live() { return *state.live; }
    Feed() {
        // Checks ask the local server because the host is read from the settings.
        rig.store.setText(Updates::hostKey, server.url());
        // A public key whose signer is gone after this statement. It is enough for checks, but no
        // download can be signed for it; Installed puts its own signer's key in its place.
        rig.store.setText(Updates::publicKeyKey, Signer().publicKey());
        m->setUpdateRepo(QStringLiteral("me/app"));
        // The test program lies in a build folder, a kind that starts no scheduled checks, so the
        // kind is set by hand. Tests about AppImages or packages set it again.
        updates.setWhere({Updater::Install::installed, {}});
    }
};

} // namespace

TEST(Updater, VersionsCompareByTheirNumbers) {
    // As text "1.10.0" would sort before "1.9.3"; as numbers 10 is more than 9.
    EXPECT_GT(Updater::compareVersions("1.10.0", "1.9.3"), 0);
    EXPECT_EQ(Updater::compareVersions("1.9.3", "1.9.3"), 0);
    // Versions of different length compare too: the first number decides here, and in the next
    // line the extra .1 makes the longer one newer.
    EXPECT_GT(Updater::compareVersions("2", "1.9"), 0);
    EXPECT_LT(Updater::compareVersions("1.9", "1.9.1"), 0);
    // A leading zero changes nothing, since 09 and 9 are the same number.
    EXPECT_EQ(Updater::compareVersions("1.09", "1.9"), 0);
}

TEST(Updater, VersionsCompareAsSemanticVersions) {
    // The pairs follow the precedence of semantic versions: a pre-release comes before its
    // release, numeric parts compare as numbers (beta.2 before beta.11), a number comes before a
    // word (alpha.1 before alpha.beta), and a shorter list before a longer one that starts the
    // same.
    struct Case {
        const char *older, *newer;
    } cases[] = {
        {"0.1.0-rc1", "0.1.0"},
        {"0.1.0-rc.1", "0.1.0-rc.2"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-rc.1", "1.0.0"},
        {"0.9.9", "0.10.0-rc1"},
        {"1.0.0+build.9", "1.0.1+build.1"},
    };
    for (const Case& c : cases) {
        // Both directions are asked, so a comparison that answers "less" whichever way round it is
        // called cannot pass.
        EXPECT_LT(Updater::compareVersions(c.older, c.newer), 0) << c.older << " before " << c.newer;
        EXPECT_GT(Updater::compareVersions(c.newer, c.older), 0) << c.newer << " after " << c.older;
    }
    EXPECT_EQ(Updater::compareVersions("1.0.0+a", "1.0.0+b"), 0) << "build metadata does not count";
    EXPECT_EQ(Updater::compareVersions("1.0.0-rc1", "1.0.0-rc1"), 0);
}

TEST(Updater, AFeedTagIsAVersionOrNone) {
    const QString current = Updater::currentVersion();
    FakeHttpServer server;
    struct Case {
        const char* name;
        QString tag;                    // as written in the feed's JSON
        std::optional<QString> offered; // none: no update; an error gives the error line
        QString error;
    };
    // A pre-release of the running version is older than that version, so it gives no update,
    // while one of 99.1.0 is still newer. The two line break rows reach the parser as JSON
    // escapes; the tag is refused as a whole rather than trimmed to the version inside it.
    const std::vector<Case> cases = {
        {"a newer release", "v" + newer, newer, {}},
        {"this release's own pre-release", "v" + current + "-rc1", std::nullopt, {}},
        {"a newer release's pre-release", "v" + newer + "-rc1", newer + "-rc1", {}},
        {"a trailing line break", "v" + newer + "\\n", std::nullopt,
         "the release feed names no version number"},
        {"a leading line break", "\\nv" + newer, std::nullopt, "the release feed names no version number"},
    };
    for (const Case& c : cases) {
        // No request is made here: the server only lends its address for the links in the feed.
        const auto latest = Updater::latestFrom(feed(server, c.tag), current, "x86_64");
        if (!c.error.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(latest)) << c.name;
            EXPECT_EQ(std::get<QString>(latest), c.error) << c.name;
            continue;
        }
        // The result holds either an error line or an optional release. An empty optional is a
        // good answer, meaning that nothing newer is out.
        ASSERT_TRUE(std::holds_alternative<std::optional<Updater::Release>>(latest)) << c.name;
        const auto& release = std::get<std::optional<Updater::Release>>(latest);
        EXPECT_EQ(release ? std::optional<QString>(release->version) : std::nullopt, c.offered) << c.name;
    }
}

TEST(Updater, NamesAndHostsAreCheckedBeforeARequest) {
    for (const char* good : {"brisel-app/brisel", "me/my.app_2"})
        EXPECT_TRUE(Updater::repoNameValid(good)) << good;
    // A name is one owner and one repository. The rest would change the request's address: more or
    // fewer parts, a step upwards, a query, an encoded slash, or a line break at the end.
    for (const char* bad :
         {"", "me", "me/app/x", "../x", "me/..", "me/a b", "me/a?b", "me/$(id)", "me/a%2Fb", "me/app\n"})
        EXPECT_FALSE(Updater::repoNameValid(bad)) << bad;
    EXPECT_TRUE(Updater::feedHost("https://api.github.com"));
    // Plain http is accepted for the loopback addresses alone, in their IPv4 and IPv6 forms; the
    // same scheme with another host is refused below.
    EXPECT_TRUE(Updater::feedHost("http://127.0.0.1:8080"));
    EXPECT_TRUE(Updater::feedHost("http://[::1]:8080"));
    EXPECT_FALSE(Updater::feedHost("http://example.com"));
    EXPECT_FALSE(Updater::feedHost("ftp://127.0.0.1"));
    // The base already ends in a slash, and the result must not hold a double one.
    EXPECT_EQ(Updater::releaseURL(QUrl("https://h.example/api/"), "me/app").toString(),
              "https://h.example/api/repos/me/app/releases/latest");
}

TEST(Updater, InstallKinds) {
    QTemporaryDir dir;
    // A build folder is recognised by a CMakeCache.txt above the program: the program path is
    // build/app/brisel and the cache lies in build. The program itself need not exist.
    QDir(dir.path()).mkpath("build/app");
    QFile(dir.filePath("build/CMakeCache.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(Updater::where(dir.filePath("build/app/brisel")).kind, Updater::Install::buildFolder);
    EXPECT_EQ(Updater::where("/usr/bin/brisel").kind, Updater::Install::package);
    QFile image(dir.filePath("Brisel.AppImage"));
    image.open(QIODevice::WriteOnly);
    image.close();
    // Set only after the first two questions, which must be answered without it; the old value
    // comes back when the test ends.
    EnvVar appImage("APPIMAGE", image.fileName().toUtf8());
    // The running program lies under a mount point, but the result has to name the image file from
    // the variable, since that is the file an update replaces.
    const auto where = Updater::where("/tmp/.mount_x/usr/bin/brisel");
    EXPECT_EQ(where.kind, Updater::Install::appImage);
    EXPECT_EQ(where.appImage, image.fileName());
}

TEST(Updater, SignaturesMustBeGoodAndNameTheFileAndVersion) {
    // Two key pairs: the first is the one trusted below, the second makes signatures that are well
    // formed but belong to another key.
    Signer signer, other;
    const auto key = Updater::parseKey(signer.publicKey());
    ASSERT_TRUE(key);
    const QByteArray content = "the new program";
    const QString name = assetName(newer);
    const QByteArray comment = "timestamp:1\tfile:" + name.toUtf8() + "\tversion:" + newer.toUtf8();
    // The base case, in which everything fits. Each refusal after it changes one thing, so it
    // shows that this one thing is checked.
    EXPECT_TRUE(Updater::verify(*key, signer.sign(content, comment), hashOf(content), name, newer));
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, comment), hashOf("tampered"), name, newer));
    EXPECT_FALSE(Updater::verify(*key, other.sign(content, comment), hashOf(content), name, newer))
        << "another key";
    // This signature is genuine for the content and the key; only the release its comment names is
    // another one. Without that check an older signed file could be offered as the newest.
    const QByteArray older = "timestamp:1\tfile:" + assetName("99.0.0").toUtf8() + "\tversion:99.0.0";
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, older), hashOf(content), name, newer))
        << "a signature naming another version";
    // In minisign the trusted comment is covered by a second signature, so changing one digit of
    // it breaks the check although the content is untouched.
    QByteArray edited = signer.sign(content, comment).replace("timestamp:1", "timestamp:2");
    EXPECT_FALSE(Updater::verify(*key, edited, hashOf(content), name, newer)) << "an edited trusted comment";
    // "Ed" marks minisign's older form, which signs the content itself. The check is given a hash
    // and not the content, so it takes the prehashed form.
    EXPECT_FALSE(Updater::verify(*key, signer.sign(content, comment, "Ed"), hashOf(content), name, newer))
        << "only the prehashed form";
    EXPECT_FALSE(Updater::parseKey("not a key"));
}

TEST(Updater, TheTrustedCommentNamesTheFileAndTheVersionAsWholeFields) {
    Signer signer;
    const auto key = Updater::parseKey(signer.publicKey());
    ASSERT_TRUE(key);
    const QByteArray content = "the new program";
    const QByteArray file = "file:" + assetName(newer).toUtf8();
    const QByteArray version = "version:" + newer.toUtf8();
    struct Case {
        const char* name;
        QByteArray comment;
        QString feedVersion;
        bool passes;
    };
    // Fields are separated by spaces or tabs and compared whole and by case, with exactly one file
    // and one version. The "1700" row shows why: those digits do occur in the comment, at the
    // start of timestamp:1700000000, so a search for the text would accept a version nobody
    // signed. The same search would find 99.1.0 inside 99.1.00.
    const std::vector<Case> cases = {
        {"file and version, separated by a space", file + " " + version, newer, true},
        {"file and version among minisign's own fields", "timestamp:1700000000\t" + file + "\t" + version,
         newer, true},
        {"version first, tabs and spaces", version + " \t " + file, newer, true},
        {"minisign's default comment, a feed version found in its timestamp",
         "timestamp:1700000000\t" + file + "\thashed", "1700", false},
        {"no version field", "timestamp:1\t" + file, newer, false},
        {"a longer version that starts with the feed's", file + " version:" + newer.toUtf8() + "0", newer,
         false},
        {"a shorter version the feed's starts with", file + " version:99.1", newer, false},
        {"the version inside another field", file + " note:version:" + newer.toUtf8(), newer, false},
        {"two versions, the right one second", file + " version:1.0.0 " + version, newer, false},
        {"two files", file + " file:other.AppImage " + version, newer, false},
        {"no file field", version, newer, false},
        {"another file", "file:" + assetName(newer).toUtf8() + ".old " + version, newer, false},
        {"the version in another case", file + " VERSION:" + newer.toUtf8(), newer, false},
    };
    // Every signature here is valid for the key and the content, so the outcome depends on the
    // comment alone.
    for (const Case& c : cases)
        EXPECT_EQ(Updater::verify(*key, signer.sign(content, c.comment), hashOf(content), assetName(newer),
                                  c.feedVersion),
                  c.passes)
            << c.name;
}

TEST(Updater, ASignatureMadeByMinisignAsTheReadmeSaysPasses) {
    // minisign 0.11: `minisign -G`, then `minisign -S -m Brisel-1.2.0-x86_64.AppImage
    // -t "file:Brisel-1.2.0-x86_64.AppImage version:1.2.0"` of a file holding "program".
    const auto key = Updater::parseKey("RWTMGjI/073my3DcybuM8L44Gf1J90qYJon6xdqbQzZ+NxkcgCsJWmFL");
    ASSERT_TRUE(key);
    // A fixed signature from the real tool checks the format independently of the Signer class; a
    // mistake shared by Signer and the updater would pass the other tests. The second and third
    // pieces are one line of the file, split only in the source.
    const QByteArray signature =
        "untrusted comment: signature from minisign secret key\n"
        "RUTMGjI/"
        "073my0Hm8d9EWhYUEjcpG1QInSa0izJMfSjnBYEeiadcSdtyOGU+kJwrTN49LP2pGz5NcfTK5s2MNgk1H2UYogqS8ws=\n"
        "trusted comment: file:Brisel-1.2.0-x86_64.AppImage version:1.2.0\n"
        "qBmvVZTRojwNQKBpZFNyxnMgY1QwoV1uKR7ZKCDqmo80ku/c30mraEl3preGqI6ZoYVfRLgbmxkSiiCFHSctCQ==\n";
    EXPECT_TRUE(Updater::verify(*key, signature, hashOf("program"), "Brisel-1.2.0-x86_64.AppImage", "1.2.0"));
    // "1.2" is the beginning of the signed "1.2.0", and a beginning is not enough.
    EXPECT_FALSE(Updater::verify(*key, signature, hashOf("program"), "Brisel-1.2.0-x86_64.AppImage", "1.2"));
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
    // The advice at the end belongs to the installed kind that Feed sets; AppImages and packages
    // get other sentences.
    const QString available =
        QStringLiteral("Version %1 is available. Build and install the new release from its source.")
            .arg(newer);
    // A 404 means that no release exists yet, so it reads as being up to date and not as a
    // failure. A quiet check stays silent about that, but still announces a newer version.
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
        // All rows share one Feed, so both results are cleared; otherwise an update found by an
        // earlier row would still be there.
        f.live().setUpdateMessage(std::nullopt);
        f.live().setUpdate(std::nullopt);
        f.server.respond("/repos/me/app/releases/latest", c.answer);
        QCoro::waitFor(f.updates.check(c.quietly));
        EXPECT_EQ(f.live().update().has_value(), c.update) << c.name;
        EXPECT_EQ(f.live().updateMessage().value_or(QString()).toStdString(), c.message.toStdString())
            << c.name;
    }
    // The headers are read from the last request the table made.
    const auto& request = f.server.requests.back();
    EXPECT_EQ(request.headers.value("accept"), "application/vnd.github+json");
    EXPECT_EQ(request.headers.value("user-agent"), "Brisel-Updater");

    // A repository name that could steer the request path is never sent.
    const size_t sent = f.server.requests.size();
    f.m->setUpdateRepo(QStringLiteral("../../x"));
    QCoro::waitFor(f.updates.check(false));
    // The count is unchanged, so the name was refused before anything went out, and the message
    // says so in the form of a failed check.
    EXPECT_EQ(f.server.requests.size(), sent);
    EXPECT_TRUE(f.live().updateMessage()->startsWith("Could not check: "));
}

TEST(Updater, AnAppImageWithoutItsAssetsHasNoUpdate) {
    Feed f;
    QTemporaryDir dir;
    f.updates.setWhere({Updater::Install::appImage, dir.filePath("Brisel.AppImage")});
    // The tag comes without a leading "v" here, and the version is understood all the same.
    f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer, false)));
    QCoro::waitFor(f.updates.check(false));
    // A newer version exists, but nothing this copy could install, so no update is offered; the
    // message alone tells the user about it.
    EXPECT_FALSE(f.live().update());
    EXPECT_EQ(f.live().updateMessage(),
              QStringLiteral("Version %1 is out, but it has no signed AppImage for this computer (%2).")
                  .arg(newer, Updater::architecture()));
}

namespace {

// An AppImage copy in a folder whose name holds spaces, quotes and $(...).
struct Installed {
    // Supplies the server, the settings and the updater; the constructor below changes its kind
    // and key to those of an AppImage that can replace itself.
    Feed f;
    Signer signer;
    QTemporaryDir dir;
    QString folder, program, marker;
    const QByteArray oldProgram = "#!/bin/sh\necho old\n";
    QByteArray newProgram;
    // Set by the callback that stands in for quitting, so a successful install does not end the
    // test process.
    bool quit = false;

    // Both arguments go to the feed. Keeping them apart allows a feed that announces 1700 while
    // listing the file of 1.0.0.
    explicit Installed(const QString& tag = newer, const QString& assetVersion = newer) {
        // If a shell ever expanded this path, it would create a file named pwned, and the quotes
        // would break a command put together carelessly. The relaunch test looks for both effects.
        folder = dir.filePath("my apps 'x' $(touch pwned)");
        QDir().mkpath(folder);
        program = folder + "/Brisel.AppImage";
        marker = dir.filePath("relaunched");
        QFile p(program);
        p.open(QIODevice::WriteOnly);
        p.write(oldProgram);
        p.close();
        // Executable for the owner alone; the replaced program is later expected with 0755, so the
        // mode cannot simply have been carried over.
        p.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The new program says where it was started and with what, for the relauncher.
        newProgram = "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n";
        // Replaces the key Feed stored, whose signer no longer exists. From here on, what this
        // signer signs is accepted.
        f.rig.store.setText(Updates::publicKeyKey, signer.publicKey());
        // Has to come before the check, because whether a release counts as an update depends on
        // the kind of copy.
        f.updates.setWhere({Updater::Install::appImage, program});
        f.updates.setQuit([this] { quit = true; });
        f.server.respond("/repos/me/app/releases/latest",
                         FakeResponse::whole(200, feed(f.server, tag, true, assetVersion)));
        // The fixture starts with the check already done, so install finds its release in the live
        // state. It is one request, which tests that count requests have to allow for.
        QCoro::waitFor(f.updates.check(true));
    }
    // Adds good answers behind those already set for the same paths, so a test that wants a bad
    // first answer has to register it before calling this.
    void serve(const QByteArray& file, const QByteArray& signature) {
        f.server.respond("/dl/app", FakeResponse::whole(200, file, "application/octet-stream"));
        f.server.respond("/dl/app.minisig", FakeResponse::whole(200, signature, "text/plain"));
    }
    // A trusted comment the updater accepts for this version: one file field and one version field
    // among others, separated by tabs.
    QByteArray comment(const QString& version) const {
        return "timestamp:1700000000\tfile:" + assetName(version).toUtf8() + "\tversion:" + version.toUtf8();
    }
    QByteArray programNow() const {
        QFile p(program);
        p.open(QIODevice::ReadOnly);
        return p.readAll();
    }
    // The relauncher waits for a short process of the test's own instead of the test itself.
    bool relaunchWaitsForASleeper() {
        sleeper.start("sleep", {"0.3"});
        // The process id exists only once the process has started, so a failed start is reported
        // to the test instead of passing on a useless id.
        if (!sleeper.waitForStarted()) return false;
        f.updates.setRelaunchWaitsFor(sleeper.processId());
        return true;
    }
    QProcess sleeper;
    QStringList leftovers() const {
        // The temporary files begin with a dot, and without the Hidden filter the list would be
        // empty whatever was left behind.
        return QDir(folder).entryList({".brisel-update-*"}, QDir::Hidden | QDir::Files);
    }
};

// Tells a file that was swapped in from one that was written over: the path stays the same, the
// inode does not. The zeroed struct makes a failed stat give 0 instead of a random number.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

// A long download says how far it has come when the server gives its size.
TEST(Updater, TheDownloadShowsItsShareWhenTheSizeIsKnown) {
    // One round with a length in the head and one without, since a share can be worked out only
    // for the first.
    for (const bool sized : {true, false}) {
        Installed in;
        // Four equal pieces, a little apart, padded after the script's end.
        QByteArray program = in.newProgram + "exit 0\n";
        // Fills the script up to 16384 bytes, four pieces of 4096. The "exit 0" before the padding
        // ends the script, so the shell does not run into it.
        program += QByteArray(4 * 4096 - program.size(), '#');
        FakeResponse file = FakeResponse::whole(200, {}, "application/octet-stream");
        for (int i = 0; i < 4; ++i)
            file.chunks.push_back(program.mid(i * 4096, 4096));
        // The pause between the pieces gives the progress line time to change more than once.
        file.delayMs = 60;
        // Chunked framing carries no total length, so the updater cannot know the size.
        if (!sized) file.framing = FakeResponse::Framing::chunked;
        in.f.server.respond("/dl/app", file);
        in.f.server.respond(
            "/dl/app.minisig",
            FakeResponse::whole(200, in.signer.sign(program, in.comment(newer)), "text/plain"));
        ASSERT_TRUE(in.relaunchWaitsForASleeper());
        QStringList seen;
        // Lines are gathered as the state reports them, and one that repeats the line before it is
        // skipped, so the list holds changes and not signals.
        QObject::connect(&in.f.live(), &LiveState::updated, [&] {
            const QString line = in.f.live().updateMessage().value_or(QString());
            if (seen.isEmpty() || seen.back() != line) seen << line;
        });
        QCoro::waitFor(in.f.updates.install());
        // The last change may not have been told yet.
        const QString last = in.f.live().updateMessage().value_or(QString());
        if (seen.isEmpty() || seen.back() != last) seen << last;
        EXPECT_TRUE(in.quit) << seen.join(" | ").toStdString();
        const QString start = Updates::downloadingText(newer, std::nullopt);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.front(), start);
        // The start text followed by a space marks the lines that carry a share; the plain start
        // text does not match.
        QStringList shares = seen.filter(start + " ");
        if (!sized) {
            EXPECT_TRUE(shares.isEmpty()) << seen.join(" | ").toStdString();
        } else {
            ASSERT_GE(shares.size(), 2) << seen.join(" | ").toStdString();
            // Begins below zero so that a first share of 0 still counts as a rise.
            int last = -1;
            for (const QString& s : shares) {
                // Cuts off the start text with its space and then the last character, so a line
                // ending in " 25%" gives 25.
                const int percent = s.mid(start.size() + 1).chopped(1).toInt();
                EXPECT_GT(percent, last) << s.toStdString();
                EXPECT_LE(percent, 100) << s.toStdString();
                last = percent;
            }
        }
        // Waits for the relaunched script before the loop turn ends, because the temporary folder
        // holding the script and its marker is removed then. Whether it ran is not judged here;
        // the next test does that.
        in.sleeper.waitForFinished();
        (void)QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000);
    }
}

TEST(Updater, AGoodSignatureReplacesTheProgramAndRelaunchesIt) {
    Installed in;
    // The constructor's check must have found the release, or install would have nothing to do and
    // the failures below would mislead.
    ASSERT_TRUE(in.f.live().update());
    const ino_t before = inodeOf(in.program);
    in.serve(in.newProgram, in.signer.sign(in.newProgram, in.comment(newer)));
    // Comes before install, since the relauncher is started during it and needs the process id by
    // then.
    ASSERT_TRUE(in.relaunchWaitsForASleeper());
    QCoro::waitFor(in.f.updates.install());
    EXPECT_TRUE(in.quit);
    EXPECT_EQ(in.programNow(), in.newProgram);
    EXPECT_NE(inodeOf(in.program), before) << "a new file, swapped in";
    struct stat st {};
    ::stat(QFile::encodeName(in.program).constData(), &st);
    // The mask also covers the set-user, set-group and sticky bits, so the mode has to be 0755
    // exactly.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(in.leftovers().isEmpty());
    // The relauncher starts the program once this process has ended, so the marker can be expected
    // only after it.
    in.sleeper.waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000))
        << "the relauncher started it";
    QFile m(in.marker);
    m.open(QIODevice::ReadOnly);
    // The script wrote its own $0, and echo added the line break that trimmed removes.
    EXPECT_EQ(QString::fromUtf8(m.readAll()).trimmed(), in.program) << "the path passed intact";
    // Looked for in the program's folder and in the working directory, the two likely places for a
    // stray touch.
    EXPECT_FALSE(QFile::exists(in.folder + "/pwned"));
    EXPECT_FALSE(QFile::exists("pwned"));
}

TEST(Updater, ATamperedMisnamedOrOldDownloadLeavesTheProgramAlone) {
    struct Case {
        const char* name;
        QString tag, assetVersion; // what the feed says
        bool tamper;
        QByteArray comment; // of the signature served
    };
    const QByteArray oldFile = "file:" + assetName("1.0.0").toUtf8();
    // The last two rows use a feed that claims version 1700 and lists the file of 1.0.0 with that
    // release's genuine signature. Content and key are right in both; only reading the comment
    // field by field shows that 1700 was not what was signed.
    const std::vector<Case> cases = {
        {"tampered", newer, newer, true, "file:" + assetName(newer).toUtf8() + "\tversion:" + newer.toUtf8()},
        {"another version's signature", newer, newer, false,
         "file:" + assetName("99.0.0").toUtf8() + "\tversion:99.0.0"},
        {"an old release's own signature, the feed's version taken from its timestamp", "1700", "1.0.0",
         false, "timestamp:1700000000\t" + oldFile + "\thashed"},
        {"an old release's signature, its version inside another field", "1700", "1.0.0", false,
         "timestamp:1700000000\t" + oldFile + "\tversion:1.0.0\tnote:version:1700"},
    };
    for (const Case& c : cases) {
        Installed in(c.tag, c.assetVersion);
        // The feed itself is accepted in every row, so the refusal has to come from the signature
        // after the download.
        ASSERT_TRUE(in.f.live().update()) << c.name;
        const ino_t before = inodeOf(in.program);
        const QByteArray sig = in.signer.sign(in.newProgram, c.comment);
        // The signature was made for the plain program, so the added line makes the served bytes
        // differ from the signed ones.
        in.serve(c.tamper ? in.newProgram + "rm -rf ~\n" : in.newProgram, sig);
        QCoro::waitFor(in.f.updates.install());
        EXPECT_FALSE(in.quit) << c.name;
        EXPECT_EQ(in.f.live().updateMessage(),
                  QString("The download is not signed with the release key, so it was not installed."))
            << c.name;
        EXPECT_EQ(in.programNow(), in.oldProgram) << c.name;
        // The same inode along with the same bytes: the program was not even replaced by an equal
        // copy.
        EXPECT_EQ(inodeOf(in.program), before) << c.name;
        EXPECT_TRUE(in.leftovers().isEmpty()) << "a failed install removes its download: " << c.name;
        EXPECT_TRUE(in.f.live().update()) << "the update stays for another try";
    }
}

TEST(Updater, OnlyANewerReleaseIsInstalled) {
    // The running version itself and one below it: equal is not newer, so both are refused.
    for (const QString& version : {Updater::currentVersion(), QStringLiteral("0.0.1")}) {
        Installed in;
        Updater::Release release = *in.f.live().update();
        release.version = version;
        // Put straight into the live state, past the check that would have dropped it. This shows
        // that install compares the versions again on its own.
        in.f.live().setUpdate(release);
        // The signature names the same version as the release, so a mismatch between the two is
        // not what stops the install.
        in.serve(in.newProgram, in.signer.sign(in.newProgram, in.comment(version)));
        QCoro::waitFor(in.f.updates.install());
        EXPECT_FALSE(in.quit) << version.toStdString();
        EXPECT_EQ(in.programNow(), in.oldProgram) << version.toStdString();
        EXPECT_TRUE(in.f.live().updateMessage()->startsWith("Could not update: ")) << version.toStdString();
    }
}

TEST(Updater, DownloadsGoOnlyToHttpsOnEveryHop) {
    struct Case {
        const char* name;
        QString file, signature; // the feed's addresses; empty: the server's own
        QByteArray redirect;     // a Location the download answers with first, if any
        bool installs;
    };
    const QString https = QStringLiteral("https://releases.example/app");
    // The last row is the counterpart to the refusals: a redirect as such is allowed, and it is
    // the address it leads to that decides.
    const std::vector<Case> cases = {
        {"a file address", "file:///etc/passwd", {}, {}, false},
        {"a signature file address", {}, "file:///etc/passwd", {}, false},
        {"plain http to another host", "http://releases.example/app", {}, {}, false},
        {"an ftp address", "ftp://127.0.0.1/app", {}, {}, false},
        {"a redirect to plain http elsewhere", {}, {}, "http://releases.example/app", false},
        {"a redirect to a file address", {}, {}, "file:///etc/passwd", false},
        {"a redirect to a data address", {}, {}, "data:,x", false},
        {"a redirect on this machine", {}, {}, "/dl/moved", true},
    };
    for (const Case& c : cases) {
        Installed in;
        Updater::Release release = *in.f.live().update();
        // Set in the live state and not in the feed, since the check already turns such addresses
        // away, as the end of this test shows. Here it is the download that has to refuse them.
        if (!c.file.isEmpty()) release.zip = QUrl(c.file);
        if (!c.signature.isEmpty()) release.signature = QUrl(c.signature);
        in.f.live().setUpdate(release);
        // Each path plays its answers in order: the redirect first.
        if (!c.redirect.isEmpty()) {
            // The redirect is the first answer for this path, and the program waits at the address
            // it names. Rows that lead elsewhere never get that far.
            in.f.server.respond(
                "/dl/app", FakeResponse::whole(302, {}, "text/plain", "location: " + c.redirect + "\r\n"));
            in.f.server.respond("/dl/moved",
                                FakeResponse::whole(200, in.newProgram, "application/octet-stream"));
        }
        in.serve(in.newProgram, in.signer.sign(in.newProgram, in.comment(newer)));
        ASSERT_TRUE(in.relaunchWaitsForASleeper());
        QCoro::waitFor(in.f.updates.install());
        EXPECT_EQ(in.quit, c.installs)
            << c.name << ": " << in.f.live().updateMessage().value_or("").toStdString();
        EXPECT_EQ(in.programNow(), c.installs ? in.newProgram : in.oldProgram) << c.name;
        if (!c.installs) {
            // The refusal has to be about the download's address or its redirect, and not some
            // other failure such as a bad signature.
            EXPECT_TRUE(in.f.live().updateMessage()->startsWith("Could not update: the download "))
                << c.name << ": " << in.f.live().updateMessage()->toStdString();
        }
        in.sleeper.waitForFinished();
        if (c.installs) {
            // Lets the relaunched program finish while its folder still exists.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000)) << c.name;
        }
    }

    // The feed's own addresses are taken only when they are https.
    Feed f;
    QTemporaryDir dir;
    f.updates.setWhere({Updater::Install::appImage, dir.filePath("Brisel.AppImage")});
    QByteArray body = feed(f.server, newer);
    // The closing quote belongs to the search text: it matches the program's address and leaves
    // the one ending in .minisig alone, so the entry has one bad address and one good one.
    body.replace(f.server.url().toUtf8() + "/dl/app\"", "file:///etc/passwd\"");
    f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, body));
    QCoro::waitFor(f.updates.check(false));
    EXPECT_FALSE(f.live().update()) << "no release it can install";
}

TEST(Updater, ADownloadEndsWhenItIsTooSlowOrTakesLongerThanItsSize) {
    struct Case {
        const char* name;
        Updates::DownloadLimits limits;
        FakeResponse file;
        QString line;
    };
    using std::chrono::milliseconds;
    // One byte every 200 ms, for ever, of a file said to be a megabyte.
    FakeResponse trickle;
    // One piece repeated without end, with a length written into the head by hand; close framing
    // adds none of its own. The bytes keep coming, so a limit on silence alone would not end it.
    trickle.chunks = {"x"};
    trickle.repeat = 0;
    trickle.delayMs = 200;
    trickle.framing = FakeResponse::Framing::close;
    trickle.headers = "content-length: 1000000\r\n";
    // 20 bytes every 100 ms of a file of 1000 bytes: steady, but five times too slow.
    FakeResponse steady = FakeResponse::whole(200, {}, "application/octet-stream");
    // Fifty pieces of 20 bytes at 100 ms each make 1000 bytes in about five seconds, or 200 bytes
    // a second.
    steady.chunks = {QByteArray(20, 'x')};
    steady.repeat = 50;
    steady.delayMs = 100;
    FakeResponse huge = FakeResponse::whole(200, {}, "application/octet-stream");
    huge.framing = FakeResponse::Framing::close;
    huge.headers = "content-length: 99999999999\r\n";
    // The head claims a huge size and no body follows, so the refusal has to come from the
    // declared length.
    huge.hang = true;
    const std::vector<Case> cases = {
        {"a trickle",
         {milliseconds(20'000), milliseconds(60'000), 1000, milliseconds(500)},
         trickle,
         "Could not update: the download is too slow (under 1 KB a second)."},
        {"slower than its size allows",
         {milliseconds(20'000), milliseconds(300), 1000, milliseconds(10'000)},
         steady,
         "Could not update: the download took longer than its size allows."},
        {"a declared size past the limit",
         {},
         huge,
         "Could not update: the download is larger than expected."},
    };
    for (const Case& c : cases) {
        Installed in;
        // Registered before the good answers of serve, so this is what the first request for the
        // program gets.
        in.f.server.respond("/dl/app", c.file);
        in.serve(in.newProgram, in.signer.sign(in.newProgram, in.comment(newer)));
        // Set after the fixture's own check, so the short limits touch only the download.
        in.f.updates.setDownloadLimits(c.limits);
        in.f.updates.installUpdate();
        // The install is started without waiting for it, and the bound of ten seconds turns a
        // download that does not end into a failure instead of a hanging test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !in.f.updates.installing(); }, 10000)) << c.name;
        EXPECT_EQ(in.f.live().updateMessage(), c.line) << c.name;
        EXPECT_EQ(in.programNow(), in.oldProgram) << c.name;
        EXPECT_TRUE(in.leftovers().isEmpty()) << c.name;
    }
}

TEST(Updater, EveryFailedCheckSaysWhy) {
    Feed f;
    Updates::DownloadLimits limits;
    // Half a second of silence is enough here, so the server that sends a head and then nothing is
    // given up quickly.
    limits.silence = std::chrono::milliseconds(500);
    f.updates.setDownloadLimits(limits);
    FakeResponse dropped;
    dropped.dropUnanswered = true;
    FakeResponse hangs = FakeResponse::whole(200, {});
    hangs.framing = FakeResponse::Framing::close;
    hangs.hang = true;
    FakeResponse endless;
    // Spaces are allowed before a JSON value, so this body is not malformed at any point; the
    // limit on its size has to end it.
    endless.chunks = {QByteArray(64 << 10, ' ')};
    endless.repeat = 0;
    // The body is small and valid, and the filler of 100 KiB sits in one header, so the limit
    // tested is the one on the head.
    FakeResponse hugeHead = FakeResponse::whole(200, "{}", "application/json",
                                                "x-filler: " + QByteArray(100 << 10, 'a') + "\r\n");
    FakeResponse brokenChunks;
    brokenChunks.chunks = {"{"};
    brokenChunks.drop = true;
    // Writes the tag straight into the JSON. The escapes in the rows below arrive at the updater
    // as a real line break and a real direction mark.
    const auto tagged = [](const QByteArray& tag) {
        return FakeResponse::whole(200, R"({"tag_name":")" + tag + R"(","assets":[]})");
    };
    struct Case {
        const char* name;
        FakeResponse answer;
    };
    const std::vector<Case> cases = {
        {"closed unanswered", dropped},
        {"silent after the head", hangs},
        {"a body past the limit", endless},
        {"a head past the limit", hugeHead},
        {"cut mid-body", brokenChunks},
        {"not JSON", FakeResponse::whole(200, "<html>")},
        {"a version with a line break", tagged("99.0\\nFAILED")},
        {"a version with a right-to-left override", tagged("99.0\\u202e1")},
        {"a version too long for a button", tagged("99." + QByteArray(200, '9'))},
        {"no version", tagged("v")},
        {"a status without a reason", FakeResponse::whole(503, "")},
    };
    for (const Case& c : cases) {
        // The rows share one Feed, and a message left by the row before would satisfy the checks
        // below.
        f.live().setUpdateMessage(std::nullopt);
        f.server.respond("/repos/me/app/releases/latest", c.answer);
        QCoro::waitFor(f.updates.check(false));
        const QString line = f.live().updateMessage().value_or(QString());
        EXPECT_TRUE(line.startsWith("Could not check: ")) << c.name << ": " << line.toStdString();
        // More than five characters have to follow the prefix, so a reason that came out blank is
        // caught, as could happen with the bare 503.
        EXPECT_GT(line.size(), QString("Could not check: ").size() + 5)
            << c.name << ": " << line.toStdString();
        EXPECT_LE(line.size(), 320) << c.name;
        // Text from the server may end up in the message, so neither a line break nor a direction
        // override may get through to the user.
        EXPECT_FALSE(line.contains('\n') || line.contains(QChar(0x202e))) << c.name;
        EXPECT_FALSE(f.live().update()) << c.name;
    }
}

TEST(Updater, WithoutAReleaseKeyEveryCopyStillChecksAndSaysHowToUpdate) {
    struct Case {
        const char* name;
        Updater::Install kind;
        QString message;
    };
    const Case cases[] = {
        {"an AppImage", Updater::Install::appImage,
         "Version 99.1.0 is available. Download the new AppImage from the release page."},
        {"a package", Updater::Install::package,
         "Version 99.1.0 is available. Update it with your package manager."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed f;
        f.rig.store.setText(Updates::publicKeyKey, QString());
        f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer)));
        // Without the key the copy does not count as updating itself, and canInstall below stays
        // false even for an AppImage with a known path.
        EXPECT_FALSE(f.updates.updatesItself());
        f.updates.setWhere({c.kind, "/tmp/Brisel.AppImage"});
        EXPECT_FALSE(f.updates.canInstall());
        // The daily check, and one at once.
        f.updates.scheduleUpdateChecks();
        // The lack of a key does not stop the schedule: the timer exists and a first check runs at
        // once.
        ASSERT_NE(f.updates.checkTimer(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.live().update().has_value(); }, 20000));
        EXPECT_EQ(f.live().updateMessage(), c.message);
        // By hand too; installing is what needs the key.
        f.live().setUpdateMessage(std::nullopt);
        QCoro::waitFor(f.updates.check(false));
        EXPECT_EQ(f.live().updateMessage(), c.message);
        // One request from the schedule and one from the check by hand; the next install must
        // leave this number as it is.
        EXPECT_EQ(f.server.requests.size(), 2u);
        QCoro::waitFor(f.updates.install());
        // Asking to install is answered with the advice for this kind of copy instead of an error.
        EXPECT_EQ(f.live().updateMessage(), c.message);
        EXPECT_EQ(f.server.requests.size(), 2u) << "nothing downloaded";
    }
}

TEST(Updater, AMissingDownloadIsAnErrorLineAndAMissingKeyInstallsNothing) {
    Installed in;
    in.f.server.respond("/dl/app.minisig", FakeResponse::whole(404, "missing", "text/plain"));
    QCoro::waitFor(in.f.updates.install());
    EXPECT_TRUE(in.f.live().updateMessage()->startsWith("Could not update: "))
        << in.f.live().updateMessage()->toStdString();
    EXPECT_EQ(in.programNow(), in.oldProgram);

    // Without the key the download could not be checked: the copy says how to update instead.
    in.f.rig.store.setText(Updates::publicKeyKey, QString());
    // The update found earlier is still in the live state, so what holds the second install back
    // is the missing key. Counting from here shows that it sends no request.
    const size_t asked = in.f.server.requests.size();
    QCoro::waitFor(in.f.updates.install());
    EXPECT_EQ(in.f.live().updateMessage(),
              QString("Version %1 is available. Download the new AppImage from the "
                      "release page.")
                  .arg(newer));
    EXPECT_EQ(in.f.server.requests.size(), asked);
    EXPECT_EQ(in.programNow(), in.oldProgram);
    EXPECT_TRUE(in.leftovers().isEmpty());
}

TEST(Updater, ACopyFromItsBuildFolderNeverChecks) {
    Feed f;
    f.server.respond("/repos/me/app/releases/latest", FakeResponse::whole(200, feed(f.server, newer)));
    f.updates.setWhere({Updater::Install::buildFolder, {}});
    f.updates.scheduleUpdateChecks();
    // No timer and, as the count at the end confirms, no request either.
    EXPECT_EQ(f.updates.checkTimer(), nullptr);
    f.updates.setWhere({Updater::Install::package, {}});
    f.updates.scheduleUpdateChecks();
    ASSERT_NE(f.updates.checkTimer(), nullptr);
    // The interval is in milliseconds: 86400 seconds make one day.
    EXPECT_EQ(f.updates.checkTimer()->interval(), 86400 * 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.live().update().has_value(); }, 20000))
        << "a quiet check at once";
    EXPECT_EQ(f.live().updateMessage(),
              QString("Version 99.1.0 is available. Update it with your package manager."));
    // A single request in all: the call for the build folder sent none, and the one for the
    // package sent its first check.
    EXPECT_EQ(f.server.requests.size(), 1u);
}

TEST(Updater, OneInstallAtATime) {
    Installed in;
    FakeResponse slow = FakeResponse::whole(200, in.newProgram, "application/octet-stream");
    // The delay keeps the first install under way while the second one is tried.
    slow.delayMs = 300;
    in.f.server.respond("/dl/app", slow);
    in.f.server.respond(
        "/dl/app.minisig",
        FakeResponse::whole(200, in.signer.sign(in.newProgram, in.comment(newer)), "text/plain"));
    ASSERT_TRUE(in.relaunchWaitsForASleeper());
    in.f.updates.installUpdate();
    // The mark is set before installUpdate returns, so a second call made right after it already
    // sees the first.
    EXPECT_TRUE(in.f.updates.installing());
    QCoro::waitFor(in.f.updates.install()); // returns at once: one is under way
    EXPECT_TRUE(in.f.updates.installing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return in.quit; }, 20000));
    EXPECT_EQ(in.programNow(), in.newProgram);
    // One download of each file.
    int downloads = 0;
    // Program and signature both lie under /dl/, so one install makes two requests and a second
    // one running beside it would make four. The fixture's check used another path and is not
    // counted.
    for (const auto& r : in.f.server.requests)
        downloads += r.path.startsWith("/dl/") ? 1 : 0;
    EXPECT_EQ(downloads, 2);
    in.sleeper.waitForFinished();
    // Waits for the new program to have run, so it is not still starting when its folder is
    // removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(in.marker); }, 20000));
}
