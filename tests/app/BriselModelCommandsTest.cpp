// The settings commands: excluded apps, per-app bars, hooks, the AI test, the API key, the
// sign-in check, the login item and refreshing live state.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FakeMessages.h"
#include "ModelFakes.h"
#include "TestSupport.h"
#include "claude/HookSetup.h"
#include "model/Stored.h"
#include "services/APIKey.h"
#include "shell/LinuxServices.h"

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-abcdefghijklmnop");

PasteSnapshot textItem(const QString& text) {
    return {PasteItem{{{QStringLiteral("text/plain"), text.toUtf8()}}, {}}};
}

Clip textClip(const QString& text, bool pinned) {
    return Clip{QString::fromStdString(Records::newUuid()), text, std::nullopt, pinned,
                Instants::fromUnixSeconds(1)};
}

TEST(BriselModelCommands, ExcludedApps) {
    ModelRig rig;
    const auto m = rig.make();
    m->exclude(QStringLiteral("code"));
    m->exclude(QStringLiteral("org.gnome.Terminal"));
    rig.store.remove(QStringLiteral("excludedApps"));
    m->exclude(QStringLiteral("code")); // already listed: nothing changes, nothing is written
    EXPECT_EQ(m->excludedApps(), (QStringList{"code", "org.gnome.Terminal"}));
    EXPECT_FALSE(rig.store.contains(QStringLiteral("excludedApps")));

    m->include(QStringLiteral("gimp")); // absent: the unchanged list is still written
    EXPECT_EQ(rig.store.textList(QStringLiteral("excludedApps")),
              (QStringList{"code", "org.gnome.Terminal"}));
    m->include(QStringLiteral("code"));
    EXPECT_EQ(rig.reread().textList(QStringLiteral("excludedApps")), QStringList{"org.gnome.Terminal"});
}

TEST(BriselModelCommands, PerAppBars) {
    ModelRig rig;
    const auto m = rig.make();
    const QString app = QStringLiteral("code");
    EXPECT_FALSE(m->isHidden(Action::aiFix, app));

    m->setHidden(Action::aiFix, app, false); // showing still gives the app its own bar
    EXPECT_EQ(m->appHidden(), (AppHidden{{app, {}}}));
    m->setHidden(Action::aiFix, app, true);
    m->setHidden(Action::search, app, true);
    m->setHidden(Action::aiFix, app, true); // listed once, now last
    EXPECT_EQ(m->appHidden().at(app), (QStringList{"search", "aiFix"}));
    EXPECT_TRUE(m->isHidden(Action::aiFix, app));
    EXPECT_FALSE(m->isHidden(Action::aiFix, QStringLiteral("gimp")));

    rig.store.remove(QStringLiteral("appHidden"));
    m->addAppBar(app); // has one: nothing is written
    EXPECT_FALSE(rig.store.contains(QStringLiteral("appHidden")));
    m->addAppBar(QStringLiteral("gimp"));
    EXPECT_EQ(m->appHidden().at(QStringLiteral("gimp")), QStringList{});

    m->removeAppBar(app);
    m->removeAppBar(QStringLiteral("absent"));
    EXPECT_EQ(m->appHidden(), (AppHidden{{"gimp", {}}}));
    EXPECT_EQ(rig.reread().data(QStringLiteral("appHidden")), QByteArray(R"({"gimp":[]})"));
}

TEST(BriselModelCommands, HookCommandsReportAndRefreshTheStatus) {
    struct Case {
        const char* name;
        std::function<void(const TestApp&)> run;
        const char* call;
        std::optional<QString> failure;
        QString message;
    };
    const QString denied = QStringLiteral("Permission denied");
    const QString failed = QStringLiteral("Could not change ~/.claude/settings.json: Permission denied");
    const Case cases[] = {
        {"install", [](const TestApp& m) { m.commands().installHooks(); }, "install", std::nullopt,
         "Hooks added. Open Claude Code sessions pick them up after /hooks or a restart."},
        {"remove", [](const TestApp& m) { m.commands().removeHooks(); }, "remove", std::nullopt,
         "Hooks removed."},
        {"restore others", [](const TestApp& m) { m.commands().setOtherPermissionHooks(true); }, "restore",
         std::nullopt, "The other permission hook is back. Restart open Claude Code sessions to use it."},
        {"park others", [](const TestApp& m) { m.commands().setOtherPermissionHooks(false); }, "park",
         std::nullopt, "The other permission hook is off; Brisel keeps a copy to turn it back on."},
        {"install fails", [](const TestApp& m) { m.commands().installHooks(); }, "install", denied, failed},
        {"park fails", [](const TestApp& m) { m.commands().setOtherPermissionHooks(false); }, "park", denied,
         failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        const auto m = rig.make();
        rig.hooks.failure = c.failure;
        rig.hooks.after = HookSetup::Status::installed;
        // The status is read again either way.
        rig.hooks.state = c.failure ? HookSetup::Status::otherCopy : rig.hooks.state;
        c.run(m);
        EXPECT_EQ(rig.hooks.calls, std::vector<QString>{QString::fromLatin1(c.call)});
        EXPECT_EQ(m.commands().hookMessage(), c.message);
        EXPECT_EQ(m.live().hookStatus(),
                  c.failure ? HookSetup::Status::otherCopy : HookSetup::Status::installed);
    }
}

TEST(BriselModelCommands, TestAI) {
    ModelRig rig;
    const auto m = rig.make();
    m.commands().testAI();
    EXPECT_EQ(m.commands().aiTest(), QStringLiteral("Asking Claude…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.commands().aiTest() != QStringLiteral("Asking Claude…"); }));
    EXPECT_EQ(m.commands().aiTest(), QStringLiteral("Works: “There are two new mockups for you to review.”"));
    ASSERT_EQ(rig.claude.asks.size(), 1u);
    EXPECT_EQ(rig.claude.asks[0].text, "Their is two new mockup for you to reviews.");
    EXPECT_EQ(rig.claude.asks[0].task, AI::task(Action::aiFix, "English", rig.clock.at).value());
    EXPECT_TRUE(rig.claude.asks[0].keepEdges);
    EXPECT_EQ(rig.claude.asks[0].model, Model::haiku);
    EXPECT_FALSE(rig.claude.asks[0].partial);

    rig.claude.answer = AI::Failure::api("No API key is set up.");
    m.commands().testAI();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.commands().aiTest() != QStringLiteral("Asking Claude…"); }));
    EXPECT_EQ(m.commands().aiTest(), QStringLiteral("No API key is set up."));

    // A model that goes away while the answer is out is not touched.
    m.commands().testAI();
    auto gone = rig.make();
    gone.commands().testAI();
    gone.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.commands().aiTest() != QStringLiteral("Asking Claude…"); }));
}

// The production service hands the partial answers of a stream on to the caller.
TEST(BriselModelCommands, ClaudeServiceStreamsPartialAnswers) {
    QTemporaryDir config;
    SettingsStore settings(config.path());
    MemorySecrets secrets;
    QNetworkAccessManager network;
    FakeHttpServer server;
    settings.setText(ClaudeClient::kHostKey, server.url());
    settings.setText(QStringLiteral("aiProvider"), QStringLiteral("apiKey"));
    ASSERT_TRUE(QCoro::waitFor(APIKey::save(secrets, kKey)));
    server.respond(FakeMessages::stream({"There are", " two mockups."}));
    ClaudeAccessService claude(ClaudeAccess{settings, secrets, network});

    std::vector<std::string> partials;
    std::optional<AI::Answer> answer;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        answer = co_await claude.ask("Fix it.", "Their is two mockup.", false, Model::opus,
                                     [&](const std::string& s) { partials.push_back(s); });
    }());
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), "There are two mockups.");
    EXPECT_EQ(partials, (std::vector<std::string>{"There are", "There are two mockups."}));
}

TEST(BriselModelCommands, CheckClaude) {
    ModelRig rig;
    const auto m = rig.make();
    for (const std::optional<bool> answer :
         {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        rig.claude.signedInAnswer = answer;
        m.live().setClaudeSignedIn(true);
        m.commands().checkClaude();
        EXPECT_TRUE(m.commands().claudeLooking());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.commands().claudeLooking(); }));
        EXPECT_EQ(m.live().claudeSignedIn(), answer);
    }
}

TEST(BriselModelCommands, RefreshReadsLiveStateAndStartsTheKeyTap) {
    ModelRig rig;
    rig.accessibility.trust = false;
    const auto m = rig.make();
    const Instant now = rig.clock.at;
    rig.running = {100};
    m->setSessions({
        {"live", "a", std::nullopt, ClaudeSession::Status::working, now, 100},
        {"quit", "b", std::nullopt, ClaudeSession::Status::done, now, 200},
        {"stale", "c", std::nullopt, ClaudeSession::Status::needsYou, now - std::chrono::hours(25), 100},
        {"no app", "d", std::nullopt, ClaudeSession::Status::working, now - std::chrono::hours(23),
         std::nullopt},
    });
    m.commands().refresh();
    EXPECT_FALSE(rig.keyTaps.running()); // not trusted: no tap

    rig.accessibility.trust = true;
    rig.hooks.state = HookSetup::Status::installed;
    rig.secrets.items.insert(QString::fromLatin1(APIKey::kAccount), kKey);
    rig.loginItem.on = true;
    m.commands().refresh();
    EXPECT_TRUE(m.live().trusted());
    EXPECT_EQ(m.live().hookStatus(), HookSetup::Status::installed);
    EXPECT_TRUE(m.live().hasAPIKey());
    EXPECT_TRUE(m.live().opensAtLogin());
    std::vector<QString> ids;
    for (const auto& s : m->sessions())
        ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<QString>{"live", "no app"}));
    EXPECT_TRUE(rig.keyTaps.running());
    const KeyTap* tap = m.roads().keyTap();
    m.commands().refresh(); // one tap is enough
    EXPECT_EQ(m.roads().keyTap(), tap);
}

TEST(BriselModelCommands, OpenAtLoginShowsTheRealStateAndLogsFailures) {
    ModelRig rig;
    const auto m = rig.make();
    m.commands().setOpensAtLogin(true);
    EXPECT_TRUE(m.live().opensAtLogin());
    EXPECT_TRUE(rig.log.lines.empty());

    rig.loginItem.failure = QStringLiteral("Read-only file system");
    m.commands().setOpensAtLogin(false);
    EXPECT_TRUE(m.live().opensAtLogin());
    EXPECT_EQ(rig.log.lines, std::vector<QString>{"Brisel: open at login failed: Read-only file system"});
    EXPECT_EQ(rig.log.warnings, rig.log.lines);
}

TEST(LoginItem, AutostartEntry) {
    QTemporaryDir dir;
    AutostartLoginItem item(dir.path() + QStringLiteral("/autostart"), QStringLiteral("/opt/My Apps/brisel"));
    EXPECT_FALSE(item.enabled());
    EXPECT_TRUE(item.setEnabled(false)); // nothing to remove is no failure
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.enabled());
    QFile f(item.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Brisel\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/My Apps/brisel\"\n")));
    // Once the program is removed, the session skips the entry.
    EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=/opt/My Apps/brisel\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=brisel\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-Delay=3\n")));
    f.close();

    // Switched off by the desktop's own settings.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("X-GNOME-Autostart-enabled=false\n");
    f.close();
    EXPECT_FALSE(item.enabled());

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(QFile::exists(item.filePath()));

    AutostartLoginItem broken(dir.path() + QStringLiteral("/a"), QStringLiteral("/tmp/x\nExec=rm -rf ~"));
    EXPECT_FALSE(broken.setEnabled(true));
    EXPECT_FALSE(QFile::exists(broken.filePath()));

    {
        // Put back as found, so later tests never write into the user's own folder.
        EnvVar config("XDG_CONFIG_HOME", dir.path().toUtf8());
        EXPECT_EQ(AutostartLoginItem::defaultFolder(), dir.path() + QStringLiteral("/autostart"));
    }
    EnvVar relative("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(AutostartLoginItem::defaultFolder().endsWith(QStringLiteral("/.config/autostart")));
}

// Run from an AppImage, the login entry and Claude Code's hooks name the image ($APPIMAGE),
// not its mount, which goes with the run.
TEST(LoginItem, FromAnAppImageTheEntryAndTheHooksNameTheImage) {
    {
        QTemporaryDir apps;
        const QString path = apps.filePath(QStringLiteral("Brisel-x86_64.AppImage"));
        {
            QFile image(path);
            ASSERT_TRUE(image.open(QIODevice::WriteOnly));
            image.setPermissions(image.permissions() | QFileDevice::ExeOwner);
        }
        EnvVar image("APPIMAGE", path.toUtf8());
        EXPECT_EQ(AutostartLoginItem::runningExecutable(), path);
        EXPECT_EQ(ClaudeHookSetup::runningExecutable().path, path);
        QTemporaryDir dir;
        AutostartLoginItem item(dir.path());
        ASSERT_TRUE(item.setEnabled(true));
        QFile f(item.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=") + path + QLatin1Char('\n')))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + path + QStringLiteral("\"\n")));
    }
    EnvVar none("APPIMAGE", QByteArray());
    EXPECT_EQ(AutostartLoginItem::runningExecutable(), QCoreApplication::applicationFilePath());
}

TEST(LoginItem, TheEntryKeepsItsModeAndOwnerAndALinkAtItsNameIsReplaced) {
    QTemporaryDir dir, elsewhere;
    AutostartLoginItem item(dir.path(), QStringLiteral("/usr/bin/brisel"));
    const QByteArray name = QFile::encodeName(item.filePath());
    {
        QFile old(item.filePath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[Desktop Entry]\nHidden=true\n");
    }
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    const bool root = ::geteuid() == 0; // only root can give a file away
    if (root) {
        ASSERT_EQ(::chown(name.constData(), 4321, 4321), 0);
    }
    ASSERT_TRUE(item.setEnabled(true));
    struct stat st {};
    ASSERT_EQ(::lstat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
    }
    EXPECT_TRUE(item.enabled());

    const QString victim = elsewhere.filePath("victim.desktop");
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("someone else's file");
    }
    ASSERT_TRUE(QFile::remove(item.filePath()));
    ASSERT_TRUE(QFile::link(victim, item.filePath()));
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_FALSE(QFileInfo(item.filePath()).isSymLink());
    EXPECT_TRUE(item.enabled());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "someone else's file");
}

// The desktop reads the entry as a key file: spaces around "=" do not count, and only the
// main group decides.
TEST(LoginItem, EnabledUnlessTheEntrySwitchesItselfOff) {
    const struct {
        const char* name;
        const char* lines;
        bool enabled;
    } cases[] = {
        {"as written", "", true},
        {"hidden", "Hidden=true\n", false},
        {"hidden, spaced", "Hidden = true\n", false},
        {"switched off for GNOME, spaced", "X-GNOME-Autostart-enabled =false\n", false},
        {"not hidden", "Hidden=false\n", true},
        {"another key's value", "Comment=Hidden=true\n", true},
        {"hidden in another group", "[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        AutostartLoginItem item(dir.path(), QStringLiteral("/usr/bin/brisel"));
        ASSERT_TRUE(item.setEnabled(true));
        QFile f(item.filePath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(c.lines);
        f.close();
        EXPECT_EQ(item.enabled(), c.enabled);
    }
}

TEST(LoginItem, ExecValueEscapesWhatTheFormatReserves) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/brisel", R"("/usr/bin/brisel")"},
        {"/a b/brisel", R"("/a b/brisel")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a$b`c", R"("/a\\$b\\`c")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/brisel", R"("/100%%/brisel")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartLoginItem::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
}

TEST(BriselModelCommands, PasteAPIKey) {
    const QString wrongForm = QStringLiteral("Copy your key (it starts with sk-ant-) first.");
    struct Case {
        const char* name;
        std::optional<QString> pasteboard;
        bool failSave;
        QString message;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"the key", kKey, false, "Key saved in your keyring.", kKey},
        {"the key with a line break", kKey + "\n", false, "Key saved in your keyring.", kKey},
        {"spaces and tabs around", "  \t" + kKey + " \r\n", false, "Key saved in your keyring.", kKey},
        {"empty pasteboard", std::nullopt, false, wrongForm, std::nullopt},
        {"some other text", QStringLiteral("hello"), false, wrongForm, std::nullopt},
        {"a space inside", QStringLiteral("sk-ant-api03 abcdefghijklmnop"), false, wrongForm, std::nullopt},
        {"the keychain refuses", kKey, true, "Could not save the key.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        const auto m = rig.make();
        if (c.pasteboard) rig.pasteboard.own(textItem(*c.pasteboard));
        rig.secrets.failSaves = c.failSave;
        m->setClips({textClip(kKey, false)});
        const uint64_t writes = rig.pasteboard.writes.size();
        m.commands().pasteAPIKey();
        // A message of failure is logged as a warning; the wait for the keyring only at debug.
        EXPECT_EQ(rig.log.warnings.empty(), c.stored.has_value());
        EXPECT_EQ(rig.log.debugs.size(), c.pasteboard && c.message != wrongForm ? 1u : 0u);
        // A key that was not stored leaves the history as it was.
        EXPECT_EQ(m->clips().size(), c.stored ? 0u : 1u);
        EXPECT_EQ(m.commands().keyMessage(), c.message);
        EXPECT_EQ(QCoro::waitFor(APIKey::read(rig.secrets)), c.stored);
        EXPECT_EQ(m.live().hasAPIKey(), c.stored.has_value());
        // Only a stored key clears the pasteboard.
        EXPECT_EQ(rig.pasteboard.writes.size(), writes + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_TRUE(rig.pasteboard.items.empty());
        }
    }
}

// However the key was copied, no clip holding it stays in the history or the stored pins.
TEST(BriselModelCommands, PastedKeyLeavesNoClipBehind) {
    ModelRig rig;
    const auto m = rig.make();
    const Clip other = textClip(QStringLiteral("notes"), true);
    const Clip near = textClip(kKey + QStringLiteral("x"), false);
    m->setClips(
        {textClip(kKey + QStringLiteral("\n"), false), other, textClip(QStringLiteral(" ") + kKey, true),
         near, Clip{QString::fromStdString(Records::newUuid()), std::nullopt, QByteArray("png"), false, {}}});
    rig.pasteboard.own(textItem(kKey + QStringLiteral("\n")));
    m.commands().pasteAPIKey();
    ASSERT_EQ(m->clips().size(), 3u);
    EXPECT_EQ(m->clips()[0], other);
    EXPECT_EQ(m->clips()[1], near);
    const auto pins =
        Stored::load<std::vector<Clip>>(rig.reread(), QStringLiteral("pinnedClips"), {}, Clip::decodeList);
    EXPECT_EQ(pins, std::vector<Clip>{other});
}

} // namespace
