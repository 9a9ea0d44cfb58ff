// The model's records and what a fresh start leaves in memory and on disk.
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ModelFakes.h"
#include "features/ScreenCapture.h"
#include "features/Tesseract.h"
#include "features/Updates.h"
#include "look/Look.h"
#include "services/APIKey.h"

using nlohmann::json;

namespace {

const QString kId = QStringLiteral("0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B");

TEST(Clip, WritesItsKeysInOrderAndOnlyPresentOptionals) {
    Clip clip{kId, QStringLiteral("hi"), std::nullopt, true, Instants::fromReferenceSeconds(1.5)};
    EXPECT_EQ(clip.toJson().dump(),
              R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","text":"hi","pinned":true,"date":1.5})");
    clip.image = QByteArray("\x89PNG", 4);
    clip.text.reset();
    EXPECT_EQ(clip.toJson().dump(),
              R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","image":"iVBORw==","pinned":true,"date":1.5})");
}

TEST(Clip, ReadsStoredObjects) {
    struct Case {
        const char* name;
        const char* stored;
        bool reads;
        bool hasText = false;
        bool hasImage = false;
    };
    const Case cases[] = {
        {"text and image",
         R"({"id":"0f8e5a4b-3c2d-4e1f-9a8b-7c6d5e4f3a2b","text":"a","image":"iVBORw==","pinned":false,"date":3})",
         true, true, true},
        {"neither text nor image", R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true,"date":3})",
         true},
        {"null text and image",
         R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","text":null,"image":null,"pinned":true,"date":3})",
         true},
        {"unknown keys are ignored",
         R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true,"date":3,"x":1})", true},
        {"no date", R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true})", false},
        {"no pinned", R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","date":3})", false},
        {"id is no UUID", R"({"id":"clip-1","pinned":true,"date":3})", false},
        {"text of the wrong type",
         R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","text":5,"pinned":true,"date":3})", false},
        {"image is no Base64",
         R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","image":"*not*","pinned":true,"date":3})", false},
        {"date as text", R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true,"date":"3"})", false},
        {"date no clock can hold",
         R"({"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true,"date":1e300})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = Clip::fromJson(json::parse(c.stored));
        ASSERT_EQ(clip.has_value(), c.reads);
        if (!clip) continue;
        EXPECT_EQ(clip->id, kId);
        EXPECT_EQ(clip->text.has_value(), c.hasText);
        EXPECT_EQ(clip->image.has_value(), c.hasImage);
        EXPECT_EQ(clip->date, Instants::fromReferenceSeconds(3));
    }
}

TEST(Clip, ListRoundTripsAndOneBadClipSpoilsIt) {
    const std::vector<Clip> clips = {
        {kId, QStringLiteral("naïve ✓"), std::nullopt, true, Instants::fromUnixSeconds(1'780'000'000.123)},
        {QString::fromStdString(Records::newUuid()), std::nullopt, QByteArray(300, '\x01'), true,
         Instants::fromUnixSeconds(1'700'000'000.987)},
    };
    const std::string stored = Clip::encodeList(clips);
    const auto back = Clip::decodeList(stored);
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back.value(), clips);

    EXPECT_TRUE(Clip::decodeList(std::nullopt).isMissing());
    EXPECT_TRUE(Clip::decodeList("{}").isUnreadable());
    const auto spoilt =
        Clip::decodeList(R"([{"id":")" + kId.toStdString() + R"(","pinned":true,"date":1},{"pinned":true}])");
    EXPECT_TRUE(spoilt.isUnreadable());
    EXPECT_FALSE(spoilt.error().empty());
}

TEST(ModelRecords, RowIdentityAndTargetNames) {
    ResultRow row{
        QStringLiteral("Fixed"), QStringLiteral("text"), true, false, {}, std::nullopt, std::nullopt};
    EXPECT_EQ(row.id(), QStringLiteral("Fixedtext"));
    row.detail = QStringLiteral("!");
    EXPECT_EQ(row.id(), QStringLiteral("Fixedtext!"));
    RowKind event{RowKind::Event{Instants::fromUnixSeconds(1), true}};
    EXPECT_NE(event, (RowKind{RowKind::Event{Instants::fromUnixSeconds(1), false}}));
    EXPECT_NE(event, RowKind{});

    EXPECT_EQ(parse<TaskTarget>("things"), TaskTarget::things);
    EXPECT_EQ(parse<TaskTarget>("Things"), std::nullopt);
    EXPECT_EQ(parse<NotesTarget>("appleNotes"), NotesTarget::appleNotes);
    EXPECT_EQ(parse<NotesTarget>("applenotes"), std::nullopt);
    for (const auto& [target, text] : EnumTable<NotesTarget>::cases)
        EXPECT_EQ(parse<NotesTarget>(name(target)), target) << text;
    for (AIProvider p : allCases<AIProvider>())
        EXPECT_EQ(parse<AIProvider>(name(p)), p);
    EXPECT_EQ(name(AIProvider::claudeCode), "claudeCode");
    EXPECT_EQ(name(AIProvider::apiKey), "apiKey");
}

TEST(BriselModel, FreshStartHoldsTheInitialValues) {
    ModelRig rig;
    rig.accessibility.trust = false;
    rig.loginItem.on = true;
    rig.hooks.state = HookSetup::Status::outdated;
    rig.secrets.items.insert(QString::fromLatin1(APIKey::kAccount),
                             QStringLiteral("sk-ant-xxxxxxxxxxxxxxxxxxxx"));
    rig.pasteboard.count = 7;
    const auto m = rig.make();

    EXPECT_TRUE(m->automatic());
    EXPECT_FALSE(m.live().trusted());
    EXPECT_TRUE(m.live().opensAtLogin());
    EXPECT_EQ(m.live().hookStatus(), HookSetup::Status::outdated);
    EXPECT_TRUE(m.live().hasAPIKey());
    EXPECT_FALSE(m.live().hasNotionKey());
    EXPECT_EQ(m.clipboardHistory().lastClipChange(), 7u);
    EXPECT_EQ(m->searchEngine(), SearchEngine::google);
    EXPECT_EQ(m->customActions(), CustomAction::examples());
    ASSERT_EQ(m->snippets().size(), 1u);
    EXPECT_EQ(m->snippets()[0].trigger, ";shrug");
    EXPECT_EQ(m->snippets()[0].text, "¯\\_(ツ)_/¯");
    EXPECT_EQ(m->notesTarget(), NotesTarget::markdown);
    EXPECT_EQ(m->shortcut(), (Shortcut{46, 6400, "⌃⌥⌘M"}));
    EXPECT_EQ(m->captureShortcut(), (Shortcut{17, 6400, "⌃⌥⌘T"}));
    // Tool found and a key stored: the key wins.
    EXPECT_EQ(m->aiProvider(), AIProvider::apiKey);
    EXPECT_EQ(m->quickModel(), Model::haiku);
    EXPECT_EQ(m->writeModel(), Model::opus);
    EXPECT_EQ(m->aiBlockedApps().mid(0, 5),
              (QStringList{"com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
                           "com.apple.Passwords", "com.apple.keychainaccess"}));
    EXPECT_TRUE(m->aiBlockedApps().contains(QStringLiteral("org.keepassxc.KeePassXC")));
    EXPECT_TRUE(m->aiBlockedApps().contains(QStringLiteral("seahorse")));
    EXPECT_EQ(m->settingsPage(), QStringLiteral("general"));
    EXPECT_EQ(m->lastAI(), std::nullopt);
    EXPECT_TRUE(m->clips().empty());
    EXPECT_EQ(m->usage(), Usage{});
    EXPECT_FALSE(m.bar().state().has_value());
    // Long past, and the time since it is a plain span (no overflow) beyond any throttle.
    EXPECT_LT(m.bar().lastRender(), Instants::fromUnixSeconds(-62'000'000'000.0));
    EXPECT_GT(rig.clock.now() - m.bar().lastRender(), std::chrono::hours(24 * 365 * 2000));
    EXPECT_NE(&m.bar().panel(), &m.claudeSessions().alertPanel());
    EXPECT_NE(&m.claudeSessions().alertPanel(), &m.bar().toastPanel());
    // Both hot keys are live after the start.
    EXPECT_TRUE(m->hasHotKey());
    EXPECT_TRUE(m->hasCaptureKey());
    EXPECT_EQ(rig.hotKeys.keys.registered(), 2u);
}

TEST(BriselModel, ProviderRuleOnAFreshStart) {
    struct Case {
        const char* name;
        bool tool;
        bool key;
        AIProvider expected;
    };
    const Case cases[] = {
        {"no tool", false, true, AIProvider::apiKey},
        {"no tool, no key", false, false, AIProvider::apiKey},
        {"tool without key", true, false, AIProvider::claudeCode},
        {"tool and key", true, true, AIProvider::apiKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.claude.tool = c.tool;
        if (c.key)
            rig.secrets.items.insert(QString::fromLatin1(APIKey::kAccount),
                                     QStringLiteral("sk-ant-0123456789abcdefghij"));
        {
            const auto m = rig.make();
            EXPECT_EQ(m->aiProvider(), c.expected);
        }
        // The choice is kept on later starts, whatever changed since.
        rig.claude.tool = !c.tool;
        rig.secrets.items.clear();
        EXPECT_EQ(rig.make()->aiProvider(), c.expected);
    }
}

// The real settings store: every key of a first start is in the file, in its stored form.
TEST(BriselModel, FreshStartWritesEveryKeyToTheSettingsFile) {
    ModelRig rig;
    rig.claude.tool = false;
    { const auto m = rig.make(); }
    QFile f(rig.store.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const json file = json::parse(f.readAll().toStdString());

    const std::vector<std::pair<const char*, json>> plain = {
        {"automatic", true},
        {"claudeAlerts", true},
        {"approveFromAlert", true},
        {"searchEngine", "google"},
        {"excludedApps", json::array()},
        {"snippetsOn", true},
        {"keepClipboardHistory", true},
        {"notesTarget", "markdown"},
        {"numberKeys", true},
        {"barTheme", "dark"},
        {"buttonLabels", "icons"},
        {"accent", "blue"},
        {"keyboardSelections", true},
        {"ignoreCodeWords", false},
        {"learnFavourites", true},
        {"sounds", false},
        {"aiProvider", "apiKey"},
        {"settingsPage", "general"},
        {"onboarded", false},
        {"quickModel", "haiku"},
        {"writeModel", "opus"},
        {"redactSecrets", true},
        {"redactPersonal", false},
        {"taskTarget", "reminders"},
        {"obsidianVault", ""},
        {"notionPage", ""},
        {"autoUpdate", true},
        {"smartOff", json::array()},
        {"showSuggestion", true},
        {"updateRepo", "brisel-app/brisel"},
        {"feedbackBaseURL", ""},
        {"feedbackAppId", ""},
    };
    for (const auto& [key, value] : plain)
        EXPECT_EQ(file.value(key, json()), value) << key;
    EXPECT_EQ(file["aiBlockedApps"].size(), 11u);
    // JSON values are data: Base64 of the compact JSON text.
    const std::vector<std::pair<const char*, std::string>> data = {
        {"appHidden", "{}"},
        {"appCounts", "{}"},
        {"usage", Usage{}.encode()},
        {"shortcut", R"({"keyCode":46,"modifiers":6400,"display":"⌃⌥⌘M"})"},
        {"captureShortcut", R"({"keyCode":17,"modifiers":6400,"display":"⌃⌥⌘T"})"},
        {"customActions", CustomAction::encodeList(CustomAction::examples())},
    };
    for (const auto& [key, text] : data) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(file.contains(key));
        const auto base64 = file[key].value("$data", std::string());
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(base64)).toStdString(), text);
    }
    EXPECT_TRUE(file.contains("snippets"));
    EXPECT_FALSE(file.contains("lastAI"));
    EXPECT_FALSE(file.contains("pinnedClips"));
    EXPECT_EQ(file.size(), plain.size() + data.size() + 2); // + snippets, aiBlockedApps
}

} // namespace

TEST(BriselModel, EachHelperObjectOfTheModelIsFoundAsItself) {
    // Made by the application with the updates beside it, the capture hot key reaches the capture.
    if (!Tesseract::program()) GTEST_SKIP() << "no tesseract command (package tesseract-ocr)";
    ModelRig rig;
    const auto m = rig.make(App::Options{.screenCapture = true, .updates = true});
    ScreenCapture& capture = *m.app().screenCapture();
    bool picked = false;
    capture.setPicker([&]() -> QCoro::Task<std::optional<QImage>> {
        picked = true;
        co_return std::nullopt;
    });
    m.bar().captureScreenText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked; }, 5000));
}
