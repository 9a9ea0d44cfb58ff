// Loading, writing back and the side effects of the settings.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include "FullSettings.h"
#include "ModelFakes.h"
#include "ModelNotices.h"
#include "look/Look.h"
#include "model/Stored.h"
#include "roads/ShortcutKeys.h"
#include "services/APIKey.h"

namespace {

// Wraps JSON as byte data, not as text. The difference matters to the loader: the usage case below
// stores SettingsValue("{}") as text and gets the default, while data(...) under the same key is
// decoded.
SettingsValue data(const std::string& json) {
    return SettingsValue(QByteArray::fromStdString(json));
}

// Builds a clip with a new id on each call, so calling it twice with the same text gives two
// separate clips. A test that compares a clip later has to keep the object, as the tests with one,
// two and pin do. The seconds give clips distinct dates where a case needs them.
Clip clip(const char* text, bool pinned, int seconds = 0) {
    return Clip{QString::fromStdString(Records::newUuid()), QString::fromUtf8(text), std::nullopt, pinned,
                Instants::fromReferenceSeconds(seconds)};
}

// Reads the pins from the store instead of asking a model, so it shows what was written. It takes
// whichever store it is given: rig.store for the live one, rig.reread() for what a new reader
// would find.
std::vector<Clip> storedPins(const SettingsStore& store) {
    return Stored::load<std::vector<Clip>>(store, QStringLiteral("pinnedClips"), {}, Clip::decodeList);
}

// Table of raw stored values against what the model makes of them. A value of the wrong type, or
// one that matches no case exactly, falls back to the setting's default, and the default is then
// written over it. For example "DuckDuckGo" loads as google and leaves "google" stored, because
// raw values are matched with their letter case. The exception is lastAI, where an unusable value
// is removed and the key stays absent.
TEST(BriselModelSettings, LoadRules) {
    using Check = std::function<bool(const BriselModel&)>;
    // One key is examined per case. A case has to state both the loaded value and the stored
    // result, since a loader could get the first right and still leave the bad value in the file.
    struct Case {
        const char* name;
        const char* key;
        std::optional<SettingsValue> stored;
        Check loaded;
        // What the key holds after the load; none: absent.
        std::optional<SettingsValue> rewritten;
    };
    const std::string hidden = R"({"code":["aiFix","search"],"org.gnome.TextEditor":[]})";
    const std::string shortcut = R"({"keyCode":40,"modifiers":4352,"display":"⌃⌘K"})";
    const std::string usage = R"({"days":{"2026-12-18":{"aiFix":3}}})";
    const Case cases[] = {
        {"boolean stored as text loads the default and is rewritten as a boolean", "automatic",
         SettingsValue("no"), [](auto& m) { return m.automatic(); }, SettingsValue(true)},
        {"boolean stored", "sounds", SettingsValue(true), [](auto& m) { return m.sounds(); },
         SettingsValue(true)},
        {"boolean stored as a number", "onboarded", SettingsValue(1), [](auto& m) { return !m.onboarded(); },
         SettingsValue(false)},
        {"enumeration by its exact raw value", "searchEngine", SettingsValue("duckDuckGo"),
         [](auto& m) { return m.searchEngine() == SearchEngine::duckDuckGo; }, SettingsValue("duckDuckGo")},
        {"enumeration in another letter case", "searchEngine", SettingsValue("DuckDuckGo"),
         [](auto& m) { return m.searchEngine() == SearchEngine::google; }, SettingsValue("google")},
        {"enumeration stored as a list", "barTheme", SettingsValue(QStringList{"light"}),
         [](auto& m) { return m.barTheme() == BarTheme::dark; }, SettingsValue("dark")},
        {"appleNotes still reads", "notesTarget", SettingsValue("appleNotes"),
         [](auto& m) { return m.notesTarget() == NotesTarget::appleNotes; }, SettingsValue("appleNotes")},
        {"notes target naming no case", "notesTarget", SettingsValue("bear"),
         [](auto& m) { return m.notesTarget() == NotesTarget::markdown; }, SettingsValue("markdown")},
        {"task target in another letter case", "taskTarget", SettingsValue("Things"),
         [](auto& m) { return m.taskTarget() == TaskTarget::reminders; }, SettingsValue("reminders")},
        {"quick model with a capital letter", "quickModel", SettingsValue("Opus"),
         [](auto& m) { return m.quickModel() == Model::haiku; }, SettingsValue("haiku")},
        {"quick model", "quickModel", SettingsValue("sonnet"),
         [](auto& m) { return m.quickModel() == Model::sonnet; }, SettingsValue("sonnet")},
        {"write model naming no model", "writeModel", SettingsValue("gpt"),
         [](auto& m) { return m.writeModel() == Model::opus; }, SettingsValue("opus")},
        {"empty blocked list stays empty", "aiBlockedApps", SettingsValue(QStringList{}),
         [](auto& m) { return m.aiBlockedApps().isEmpty(); }, SettingsValue(QStringList{})},
        {"text array stored as text", "excludedApps", SettingsValue("code"),
         [](auto& m) { return m.excludedApps().isEmpty(); }, SettingsValue(QStringList{})},
        {"text array", "smartOff", SettingsValue(QStringList{"math", "url"}),
         [](auto& m) {
             return m.smartOff() == QStringList{"math", "url"};
         },
         SettingsValue(QStringList{"math", "url"})},
        {"text stored as a number", "settingsPage", SettingsValue(3),
         [](auto& m) { return m.settingsPage() == "general"; }, SettingsValue("general")},
        {"text", "updateRepo", SettingsValue("me/fork"), [](auto& m) { return m.updateRepo() == "me/fork"; },
         SettingsValue("me/fork")},
        {"last AI choice", "lastAI", SettingsValue("custom:X"),
         [](auto& m) { return m.lastAI() == "custom:X"; }, SettingsValue("custom:X")},
        {"last AI choice that is no text is none", "lastAI", SettingsValue(true),
         [](auto& m) { return !m.lastAI(); }, std::nullopt},
        {"last AI choice absent stays absent", "lastAI", std::nullopt, [](auto& m) { return !m.lastAI(); },
         std::nullopt},
        {"stored provider is kept", "aiProvider", SettingsValue("apiKey"),
         [](auto& m) { return m.aiProvider() == AIProvider::apiKey; }, SettingsValue("apiKey")},
        {"unmatched provider follows the rule", "aiProvider", SettingsValue("ApiKey"),
         [](auto& m) { return m.aiProvider() == AIProvider::claudeCode; }, SettingsValue("claudeCode")},
        {"per-app bars", "appHidden", data(hidden),
         [](auto& m) {
             // The empty list for org.gnome.TextEditor has to survive as an entry of its own.
             // Dropping empty lists on load would change the map and also the JSON written back.
             return m.appHidden() == AppHidden{{"code", {"aiFix", "search"}}, {"org.gnome.TextEditor", {}}};
         },
         data(R"({"code":["aiFix","search"],"org.gnome.TextEditor":[]})")},
        {"per-app counts that are not integers", "appCounts", data(R"({"code":{"aiFix":1.5}})"),
         [](auto& m) { return m.appCounts().empty(); }, data("{}")},
        {"per-app count past the integer range", "appCounts",
         data(R"({"code":{"aiFix":18446744073709551615}})"), [](auto& m) { return m.appCounts().empty(); },
         data("{}")},
        {"per-app counts", "appCounts", data(R"({"code":{"aiFix":2}})"),
         [](auto& m) {
             // The readable counterpart of the two count cases above. There a single bad number,
             // 1.5 or 18446744073709551615 (one below 2 to the power of 64), discards the whole
             // map and stores {}; here the integer 2 passes through unchanged.
             return m.appCounts() == AppCounts{{"code", {{"aiFix", 2}}}};
         },
         data(R"({"code":{"aiFix":2}})")},
        {"custom actions that do not decode", "customActions", data(R"([{"prompt":"no name"}])"),
         [](auto& m) { return m.customActions() == CustomAction::examples(); },
         data(CustomAction::encodeList(CustomAction::examples()))},
        {"shortcut", "shortcut", data(shortcut),
         [](auto& m) {
             return m.shortcut() == Shortcut{40, 4352, "⌃⌘K"};
         },
         data(shortcut)},
        {"shortcut without a modifier", "captureShortcut",
         data(R"({"keyCode":0,"modifiers":0,"display":"A"})"),
         [](auto& m) { return m.captureShortcut() == BriselModel::defaultCaptureShortcut(); },
         data(BriselModel::defaultCaptureShortcut().toJSON())},
        {"usage", "usage", data(usage),
         [](auto& m) { return m.usage().days.at("2026-12-18").at("aiFix") == 3; }, data(usage)},
        {"usage stored as text", "usage", SettingsValue("{}"), [](auto& m) { return m.usage() == Usage{}; },
         data(Usage{}.encode())},
    };
    // Each case gets its own rig, so neither the defaults written by one load nor its bad value
    // can reach the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        const QString key = QString::fromLatin1(c.key);
        // A case without a stored value leaves the key out altogether, which is how "absent stays
        // absent" differs from a value that is present but unusable.
        if (c.stored) {
            ASSERT_TRUE(rig.store.set(key, *c.stored));
        }
        const auto m = rig.make();
        EXPECT_TRUE(c.loaded(*m));
        // Looks at the store through a second reader, so a value held only in the model's own
        // store object would not pass. An absent key compares equal to a rewritten value of
        // nullopt.
        EXPECT_EQ(rig.reread().value(key), c.rewritten);
    }
}

// Pins are treated differently from the settings in the table above: a list that does not decode
// gives no clips, yet the default is not written over it. One bad entry is enough to reject the
// list as a whole, so no pin is taken from a partly readable one.
TEST(BriselModelSettings, UnreadablePinnedClipsLoseThePinsButStayStored) {
    ModelRig rig;
    const std::string stored =
        R"([{"id":"0F8E5A4B-3C2D-4E1F-9A8B-7C6D5E4F3A2B","pinned":true,"date":1},{"pinned":true}])";
    rig.store.setData(QStringLiteral("pinnedClips"), QByteArray::fromStdString(stored));
    const auto m = rig.make();
    EXPECT_TRUE(m->clips().empty());
    // Compares the raw bytes, so even decoding and encoding the list again with the same meaning
    // would fail here.
    EXPECT_EQ(rig.store.data(QStringLiteral("pinnedClips")), QByteArray::fromStdString(stored));
}

// Loading assigns every key in its fixed order; both shortcuts register, the first time
// still with the capture shortcut held before the load.
TEST(BriselModelSettings, LoadOrderAndItsTwoRegistrations) {
    // The model is made before the new shortcuts are stored, so its first load leaves the default
    // shortcuts in place. The second load then has an old capture shortcut to register with, which
    // is what the test needs to observe.
    ModelRig rig;
    const auto m = rig.make();
    const Shortcut show{40, 6400, "⌃⌥⌘K"}, capture{1, 6400, "⌃⌥⌘S"};
    rig.store.setData(QStringLiteral("shortcut"), QByteArray::fromStdString(show.toJSON()));
    rig.store.setData(QStringLiteral("captureShortcut"), QByteArray::fromStdString(capture.toJSON()));
    // Attached after the model is made, and the list of created keys is cleared next, so that only
    // the explicit loadSettings() below is recorded and not the load done while making the model.
    const Notices order(*m);
    rig.hotKeys.created.clear();

    m->loadSettings();

    // The exact sequence, compared as a whole. A setting that is added, removed or moved in the
    // load has to be changed here at the same position. Note that shortcut comes well before
    // captureShortcut, which explains the registrations checked below.
    const std::vector<Notice> expected = {Setting::automatic,
                                          Setting::claudeAlerts,
                                          Setting::approveFromAlert,
                                          Setting::searchEngine,
                                          Setting::excludedApps,
                                          Setting::appHidden,
                                          Setting::customActions,
                                          Setting::snippets,
                                          Setting::snippetsOn,
                                          Setting::keepClipboardHistory,
                                          Setting::notesTarget,
                                          Setting::numberKeys,
                                          Setting::barTheme,
                                          Setting::buttonLabels,
                                          Setting::accent,
                                          Setting::keyboardSelections,
                                          Setting::ignoreCodeWords,
                                          Setting::learnFavourites,
                                          Setting::sounds,
                                          Setting::shortcut,
                                          Setting::aiProvider,
                                          Setting::settingsPage,
                                          Setting::lastAI,
                                          Setting::appCounts,
                                          Setting::onboarded,
                                          Setting::quickModel,
                                          Setting::writeModel,
                                          Setting::redactSecrets,
                                          Setting::redactPersonal,
                                          Setting::aiBlockedApps,
                                          Setting::captureShortcut,
                                          Setting::taskTarget,
                                          Setting::obsidianVault,
                                          Setting::notionPage,
                                          Setting::autoUpdate,
                                          Setting::smartOff,
                                          Setting::showSuggestion,
                                          Setting::updateRepo,
                                          Setting::clips,
                                          Setting::usage,
                                          Setting::feedbackBaseURL,
                                          Setting::feedbackAppId};
    EXPECT_EQ(order.before, expected);
    using Reg = std::pair<uint32_t, uint32_t>;
    // Loading shortcut registers the pair {40, 6400} and {17, 6400}, the second being the capture
    // default still held. Loading captureShortcut registers both again, now as {40, 6400} and {1,
    // 6400}. Four creations but two live keys: each round releases the pair before it.
    EXPECT_EQ(rig.hotKeys.created, (std::vector<Reg>{{40, 6400}, {17, 6400}, {40, 6400}, {1, 6400}}));
    EXPECT_EQ(rig.hotKeys.keys.registered(), 2u);
}

// Follows the registrations through a refusal, a recording and the end of that recording. While a
// shortcut is being recorded no hot key may stay registered, or pressing the combination would
// trigger it instead of being recorded.
TEST(BriselModelSettings, ShortcutsRegisterAgainUnlessOneIsBeingRecorded) {
    ModelRig rig;
    // The refusal has to be in place before the model is made, because loading the settings
    // already registers the shortcuts.
    rig.hotKeys.keys.refused.insert({17, 6400});
    const auto m = rig.make();
    m.start();
    // A refused combination leaves its field empty; the other still registers.
    EXPECT_TRUE(m->hasHotKey());
    EXPECT_FALSE(m->hasCaptureKey());

    m->setRecordingShortcut(true);
    // Registering during a recording releases the keys held so far and creates none, so the count
    // falls to zero.
    m.app().shortcutKeys().registerShortcut();
    EXPECT_EQ(rig.hotKeys.keys.registered(), 0u);
    const Shortcut recorded{40, 6400, "⌃⌥⌘K"};
    // A shortcut set during the recording is stored at once, but its registration waits. The two
    // expectations below check these halves separately.
    m->setShortcut(recorded);
    EXPECT_EQ(rig.hotKeys.keys.registered(), 0u);
    EXPECT_EQ(rig.reread().data(QStringLiteral("shortcut")), QByteArray::fromStdString(recorded.toJSON()));

    m->setRecordingShortcut(false);
    m.app().shortcutKeys().registerShortcut();
    EXPECT_TRUE(rig.hotKeys.keys.press(40, 6400));
    // The combination held before the recording must have been released; otherwise both the old
    // and the new one would open the bar.
    EXPECT_FALSE(rig.hotKeys.keys.press(46, 6400));
}

// A key press only queues its work, and the work runs from the event loop. That leaves a gap in
// which the model can be destroyed, so the second half presses a key and removes the model before
// the loop gets a turn.
TEST(BriselModelSettings, HotKeyHandlersRunLaterAndNotAfterTheModelIsGone) {
    ModelRig rig;
    auto m = rig.make();
    m.app().shortcutKeys().registerShortcut();
    rig.accessibility.text = QStringLiteral("selected words");
    ASSERT_TRUE(rig.hotKeys.keys.press(46, 6400));
    EXPECT_EQ(rig.accessibility.textReads, 0); // not from inside the key handler
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.bar().state().has_value(); }));

    // Pressed, then the model goes before the event loop runs: the capture key's line
    // never comes.
    const size_t lines = rig.log.lines.size();
    // The line count is taken before this press, so a line logged directly by the handler would be
    // noticed as well as one logged later.
    ASSERT_TRUE(rig.hotKeys.keys.press(17, 6400));
    m.reset();
    // Gives the queued work its chance to run. Without this the unchanged log would prove nothing,
    // as the work would still be waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.log.lines.size(), lines);
    EXPECT_EQ(rig.hotKeys.keys.registered(), 0u);
}

// Each case starts from three clips: index 0 is "loose" and unpinned, 1 is "one" and 2 is "two",
// both pinned. The edits rely on these positions. What decides about a write is the ordered list
// of pinned clips before and after the edit, not whether the clip list as a whole changed.
TEST(BriselModelSettings, PinnedClipsAreWrittenOnlyWhenThePinsChange) {
    using Edit = std::function<std::vector<Clip>(std::vector<Clip>)>;
    struct Case {
        const char* name;
        Edit edit;
        bool writes;
    };
    const Case cases[] = {
        {"a new unpinned copy",
         [](auto c) {
             c.insert(c.begin(), clip("new", false));
             return c;
         },
         false},
        {"an unpinned clip removed",
         [](auto c) {
             c.erase(c.begin());
             return c;
         },
         false},
        {"an unpinned clip changed",
         [](auto c) {
             c[0].text = QStringLiteral("other");
             return c;
         },
         false},
        {"the same list again", [](auto c) { return c; }, false},
        {"a clip pinned",
         [](auto c) {
             // The pins go from one, two to loose, one, two, so a change to an unpinned clip does
             // cause a write when the change is the pin itself.
             c[0].pinned = true;
             return c;
         },
         true},
        {"a clip unpinned",
         [](auto c) {
             c[1].pinned = false;
             return c;
         },
         true},
        {"pinned clips reordered",
         [](auto c) {
             // The same two pins in another order count as a change, since the order is part of
             // what is stored.
             std::swap(c[1], c[2]);
             return c;
         },
         true},
        {"a pinned clip removed",
         [](auto c) {
             c.pop_back();
             return c;
         },
         true},
        {"a pinned clip's text changed",
         [](auto c) {
             c[2].text = QStringLiteral("edited");
             return c;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        const auto m = rig.make();
        m->setClips({clip("loose", false), clip("one", true, 1), clip("two", true, 2)});
        ASSERT_EQ(storedPins(rig.store).size(), 2u);
        // Removing the key after the first write turns it into a marker: if it exists after the
        // edit, the edit wrote it. Comparing contents would not tell a skipped write from one that
        // stored the same list again.
        rig.store.remove(QStringLiteral("pinnedClips"));

        // Edits a copy of the model's own clips, so the ids stay the same and the difference is
        // just the one made by the case.
        const auto edited = c.edit(m->clips());
        m->setClips(edited);
        EXPECT_EQ(rig.store.contains(QStringLiteral("pinnedClips")), c.writes);
        if (c.writes) {
            std::vector<Clip> pins;
            // Collects the expected pins in list order, which makes the comparison below check
            // their order as well as their content.
            std::copy_if(edited.begin(), edited.end(), std::back_inserter(pins),
                         [](auto& x) { return x.pinned; });
            EXPECT_EQ(storedPins(rig.reread()), pins);
        }
    }
}

// Switching the history off drops unpinned clips at once and keeps the pins in their order. The
// pinnedClips key is removed first, so its absence afterwards shows that filtering the list wrote
// nothing.
TEST(BriselModelSettings, TurningHistoryOffKeepsOnlyThePins) {
    ModelRig rig;
    const auto m = rig.make();
    const Clip one = clip("one", true), two = clip("two", true);
    m->setClips({clip("a", false), one, clip("b", false), two});
    rig.store.remove(QStringLiteral("pinnedClips"));

    m->setKeepClipboardHistory(false);
    EXPECT_EQ(m->clips(), (std::vector<Clip>{one, two}));
    EXPECT_FALSE(rig.store.contains(QStringLiteral("pinnedClips"))); // the pins did not change
    EXPECT_EQ(rig.store.boolean(QStringLiteral("keepClipboardHistory")), false);
    m->setKeepClipboardHistory(true);
    // Switching the history on again does not bring back "a" and "b"; the list still holds just
    // the two pins.
    EXPECT_EQ(m->clips().size(), 2u);
}

// Only pins are stored, so a reload rebuilds the list from them, and the unpinned clips on either
// side of the pin disappear. Calling loadSettings() on a running model therefore costs the user
// the unpinned history.
TEST(BriselModelSettings, LoadingAgainReplacesTheHistoryByThePins) {
    ModelRig rig;
    const auto m = rig.make();
    const Clip pin = clip("kept", true, 5);
    m->setClips({clip("copied", false), pin, clip("older", false)});
    m->loadSettings();
    EXPECT_EQ(m->clips(), std::vector<Clip>{pin});
}

TEST(BriselModelSettings, SettersActOnTheirChange) {
    ModelRig rig;
    // Look keeps its settings source and the appearance callback outside the rig, so both have to
    // be set here and taken back below.
    Look::readSettingsFrom(&rig.store);
    Look::setSystemAppearance([] { return std::optional<bool>(true); });
    const auto m = rig.make();
    // Making the model may already set an icon style, and the comparison below must contain only
    // the three theme changes.
    rig.appIcon.styles.clear();

    m->setBarTheme(BarTheme::light);
    m->setBarTheme(BarTheme::dark);
    m->setBarTheme(BarTheme::system);
    // Light gives paper and dark gives mono. For system the appearance callback decides: it
    // returns true here, which gives paper, the same as light.
    EXPECT_EQ(rig.appIcon.styles, (std::vector<AppIcon::Style>{AppIcon::Style::paper, AppIcon::Style::mono,
                                                               AppIcon::Style::paper}));
    // Look would otherwise keep a pointer to a store that is destroyed with the rig. This comes
    // before the first ASSERT in the test, because a failing ASSERT returns at once and would skip
    // it.
    Look::readSettingsFrom(nullptr);
    Look::setSystemAppearance({});

    m.commands().testAI();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.commands().aiTest() != QStringLiteral("Asking Claude…"); }));
    // The wait above also ends if the text is empty, since an absent value differs from the
    // waiting text too. Requiring a result here makes sure that it is the provider change below
    // which clears it.
    ASSERT_TRUE(m.commands().aiTest());
    m->setAiProvider(AIProvider::apiKey);
    EXPECT_EQ(m.commands().aiTest(), std::nullopt);
    EXPECT_EQ(rig.store.text(QStringLiteral("aiProvider")), QStringLiteral("apiKey"));

    m->setLastAI(QStringLiteral("aiFix"));
    EXPECT_EQ(rig.reread().text(QStringLiteral("lastAI")), QStringLiteral("aiFix"));
    // Choosing none removes the key, matching the load rule that an absent lastAI means no choice.
    m->setLastAI(std::nullopt);
    EXPECT_FALSE(rig.reread().contains(QStringLiteral("lastAI")));
}

// Stored records that do not read are kept beside the settings before the default
// replaces them.
TEST(BriselModelSettings, UnreadableRecordsAreKeptBeforeTheDefaultReplacesThem) {
    // The copy column holds the exact bytes expected in the backup. Byte data is kept as it was,
    // even when it is broken JSON such as the cut-off appCounts value, while other types are
    // written as JSON: the text code becomes "code" with its quotes, and the list becomes
    // ["code"].
    struct Case {
        const char* key;
        SettingsValue stored;
        QByteArray copy;
    };
    const QByteArray bad = R"([{"name":"Mine","prompt":"…","finish":"explode"}])";
    const Case cases[] = {
        {"customActions", SettingsValue(bad), bad},
        {"snippets", SettingsValue(QByteArray(R"([{"trigger":";x"}])")), R"([{"trigger":";x"}])"},
        {"usage", SettingsValue(QByteArray(R"({"days":[]})")), R"({"days":[]})"},
        {"appCounts", SettingsValue(QByteArray("{\"code\":")), "{\"code\":"},
        {"appHidden", SettingsValue(QStringList{"code"}), R"(["code"])"},
        {"excludedApps", SettingsValue("code"), R"("code")"},
        {"pinnedClips", SettingsValue(QByteArray("[{}]")), "[{}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ModelRig rig;
        const QString key = QString::fromLatin1(c.key);
        rig.store.set(key, c.stored);
        rig.make();
        // For pinnedClips this start meets the same unreadable bytes again, because they stay
        // stored. The single copy expected below shows that a repeat is recognised and not just
        // that the bad value had gone.
        rig.make(); // a second start keeps no second copy
        const auto copies = QDir(rig.dir.path()).entryInfoList({"backup-" + key + "-*.json"}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        QFile f(copies[0].filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.copy);
        // The copies can hold the user's clips and prompts, so the group and other users must not
        // be able to read them.
        EXPECT_EQ(copies[0].permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        ASSERT_FALSE(rig.log.lines.empty());
        EXPECT_TRUE(rig.log.lines[0].contains(key) && rig.log.lines[0].contains(copies[0].filePath()))
            << rig.log.lines[0].toStdString();
    }
    // Nothing stored, nothing kept.
    ModelRig fresh;
    fresh.make();
    EXPECT_TRUE(QDir(fresh.dir.path()).entryList({"backup-*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(fresh.log.lines.empty());
}

} // namespace

namespace {

// A write that fails leaves the setting at its stored value and says why, once a write, in
// the log and in the line the settings window shows; the next write that succeeds clears it.
TEST(BriselModelSettings, AFailedWriteKeepsTheStoredValueAndSaysSo) {
    // The two cases differ in what the file can still tell: with a folder in its place nothing can
    // be read, while at the size bound the earlier values remain readable. The reason text is
    // shared by the log line and the line shown to the user, so changing its wording affects both.
    struct Case {
        const char* name;
        std::function<void(ModelRig&)> arrange;
        const char* why;
    };
    const Case cases[] = {
        {"a folder where the file should be",
         [](ModelRig& rig) { ASSERT_TRUE(QDir(rig.dir.path()).mkpath(QStringLiteral("settings.json"))); },
         "it cannot be opened (not a regular file), so it is left as it is"},
        {"the file at its size bound",
         [](ModelRig& rig) {
             // Makes a model first so that the defaults are in the file before it is filled up.
             // That is why learnFavourites can still be read back as true in this case.
             rig.make();
             ASSERT_TRUE(fillToTheBound(rig.store));
         },
         "the file would be larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        c.arrange(rig);
        const auto m = rig.make();
        // Making the model may already have logged failed writes, and the count below must cover
        // only the two presses.
        rig.log.lines.clear();
        QStringList failed;
        QObject::connect(m.get(), &BriselModel::saveFailed, [&](const QString& line) { failed << line; });
        const QString line = QStringLiteral("Could not save the settings: %1.").arg(QLatin1String(c.why));
        // Sets the same value twice. The model stays at true after the first failure, so the
        // second call is again a real change, and it must be reported again and not suppressed as
        // a repeat.
        for (int press = 0; press < 2; ++press) {
            m->setLearnFavourites(false);
            EXPECT_TRUE(m->learnFavourites());
            EXPECT_EQ(m->saveProblem(), line);
        }
        EXPECT_EQ(failed, QStringList({line, line}));
        ASSERT_EQ(rig.log.lines.size(), 2u);
        EXPECT_EQ(rig.log.lines[0],
                  "Brisel: could not write \"learnFavourites\" to " + rig.store.filePath() + ": " + c.why);
        // The first letter of the reason tells the cases apart. "it cannot be opened" starts with
        // i: there is no file to read, so nothing is expected. "the file would be larger" starts
        // with t: the true stored earlier is still there.
        EXPECT_EQ(rig.reread().boolean("learnFavourites"),
                  c.why[0] == 'i' ? std::nullopt : std::optional(true));
    }
    // Room again: the next write goes through and the line goes.
    ModelRig rig;
    rig.make();
    ASSERT_TRUE(fillToTheBound(rig.store));
    const auto m = rig.make();
    m->setLearnFavourites(false);
    ASSERT_TRUE(m->saveProblem());
    // Room is made through the store and not through the model, so the problem line remains until
    // the model's own next write succeeds.
    ASSERT_TRUE(rig.store.remove(QStringLiteral("filler0")));
    m->setLearnFavourites(false);
    EXPECT_FALSE(m->learnFavourites());
    EXPECT_FALSE(m->saveProblem());
    EXPECT_EQ(rig.reread().boolean("learnFavourites"), false);
}

// A file a few settings short of the bound: the start's own writes stop at it, the defaults
// still apply, and the file stays readable to every process, with nothing kept aside.
TEST(BriselModelSettings, AStartNearTheNumberOfSettingsLeavesTheFileReadable) {
    ModelRig rig;
    SettingsDict none;
    std::map<QString, SettingsValue> many;
    // Leaves little room on purpose: with a limit of 10000 this writes 9990 fillers, and
    // learnFavourites makes 9991, so nine more keys fit before further ones are refused.
    for (size_t i = 0; i < SettingsStore::kMaxSettings - 10; ++i)
        many[QStringLiteral("k%1").arg(i)] = SettingsValue(1);
    // Set to the opposite of its default, so reading false proves that the stored value was used
    // and survived the refused writes.
    many[QStringLiteral("learnFavourites")] = SettingsValue(false);
    ASSERT_TRUE(rig.store.setAll(many));
    rig.log.lines.clear();
    const auto m = rig.make();
    EXPECT_FALSE(m->learnFavourites());
    EXPECT_TRUE(m->automatic()) << "a default the file did not take still applies";
    EXPECT_EQ(m->saveProblem(), "Could not save the settings: the file would hold more than 10000 settings.");
    // One more write against the full file. The key count read back below must be exactly the
    // limit, neither above it nor reduced by the attempt.
    m->setSounds(true);
    const SettingsStore again = rig.reread();
    EXPECT_EQ(again.boolean("learnFavourites"), false);
    EXPECT_EQ(again.keys().size(), SettingsStore::kMaxSettings);
    // A file that could not be read would have been moved to such a name, so an empty list shows
    // that no reader gave up on it.
    EXPECT_TRUE(QDir(rig.dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files).isEmpty());
}

} // namespace

namespace {

// Loading assigns every setting, but a file that already holds those values is not rewritten.
TEST(BriselModelSettings, ASecondStartLeavesAnUnchangedFileAlone) {
    ModelRig rig;
    {
        // The inner scope ends the first model before the file's time is changed, so nothing it
        // does while closing can touch the file afterwards. By then the defaults and one pin are
        // stored.
        const auto m = rig.make();
        m->setClips({clip("pinned", true)});
    }
    QFile file(rig.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A full day back, so a rewrite now would differ clearly even where file times are coarse.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    // A new store on the same folder has to read the file itself, as a new process would. Passing
    // rig.store on would let the second start use values already in memory.
    SettingsStore store(rig.dir.path());
    Services services = rig.platform();
    services.settings = &store;
    LiveState live(LiveState::read(services));
    BriselModel again(services, live);
    // Shows that the second model really loaded the file; an unchanged time alone would also be
    // seen if it had read nothing.
    EXPECT_EQ(again.clips().size(), 1u);
    EXPECT_EQ(QFileInfo(rig.store.filePath()).lastModified(), old);
}

} // namespace
