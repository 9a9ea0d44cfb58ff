// The settings: each setter writes its key, loadSettings reads them all back in a fixed
// order, and the two global hot keys.
#include "model/BriselModel.h"

#include <QCoreApplication>

#include "bar/Look.h"
#include "claude/APIKey.h"
#include "model/NotionKey.h"
#include "model/Stored.h"

using nlohmann::json;

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

json parseJson(std::optional<std::string_view> stored) {
    return json::parse(stored->begin(), stored->end(), nullptr, false);
}

Decoded<AppHidden> decodeAppHidden(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<AppHidden>::missing();
    const json o = parseJson(stored);
    if (!o.is_object()) return Decoded<AppHidden>::unreadable("not a JSON object");
    AppHidden out;
    for (const auto& [app, list] : o.items()) {
        if (!list.is_array()) return Decoded<AppHidden>::unreadable("the entry of " + app + " is no list");
        QStringList ids;
        for (const auto& id : list) {
            if (!id.is_string())
                return Decoded<AppHidden>::unreadable("the entry of " + app + " holds a non-text");
            ids.push_back(QString::fromStdString(id.get<std::string>()));
        }
        out[QString::fromStdString(app)] = ids;
    }
    return Decoded<AppHidden>::ok(std::move(out));
}

std::string encodeAppHidden(const AppHidden& hidden) {
    json o = json::object();
    for (const auto& [app, ids] : hidden) {
        json list = json::array();
        for (const auto& id : ids)
            list.push_back(id.toStdString());
        o[app.toStdString()] = list;
    }
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

Decoded<AppCounts> decodeAppCounts(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<AppCounts>::missing();
    const json o = parseJson(stored);
    if (!o.is_object()) return Decoded<AppCounts>::unreadable("not a JSON object");
    AppCounts out;
    for (const auto& [app, counts] : o.items()) {
        if (!counts.is_object())
            return Decoded<AppCounts>::unreadable("the entry of " + app + " is no object");
        auto& row = out[QString::fromStdString(app)];
        for (const auto& [action, n] : counts.items()) {
            // An unsigned count past the signed range would read back negative.
            if (!n.is_number_integer() || (n.is_number_unsigned() && n.get<uint64_t>() > uint64_t(INT64_MAX)))
                return Decoded<AppCounts>::unreadable("a count of " + app + " is no integer");
            row[QString::fromStdString(action)] = n.get<int64_t>();
        }
    }
    return Decoded<AppCounts>::ok(std::move(out));
}

std::string encodeAppCounts(const AppCounts& counts) {
    json o = json::object();
    for (const auto& [app, row] : counts) {
        json r = json::object();
        for (const auto& [action, n] : row)
            r[action.toStdString()] = n;
        o[app.toStdString()] = r;
    }
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

Decoded<Shortcut> decodeShortcut(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<Shortcut>::missing();
    if (auto s = Shortcut::fromJSON(*stored)) return Decoded<Shortcut>::ok(std::move(*s));
    return Decoded<Shortcut>::unreadable("not a usable key combination");
}

std::vector<Clip> pinnedOf(const std::vector<Clip>& clips) {
    std::vector<Clip> out;
    for (const auto& c : clips)
        if (c.pinned) out.push_back(c);
    return out;
}

} // namespace

// Each setter announces the change, keeps the value and writes it under the field's name.
#define BRISEL_STORE_AS(Type, name, Name, write)                                                             \
    void BriselModel::set##Name(Type value) {                                                                \
        Q_EMIT willChange(#name);                                                                            \
        name##_ = std::move(value);                                                                          \
        write;                                                                                               \
    }
#define BRISEL_BOOL(name, Name) BRISEL_STORE_AS(bool, name, Name, write(#name, SettingsValue(name##_)))
#define BRISEL_TEXT(name, Name) BRISEL_STORE_AS(QString, name, Name, write(#name, SettingsValue(name##_)))
#define BRISEL_LIST(name, Name) BRISEL_STORE_AS(QStringList, name, Name, write(#name, SettingsValue(name##_)))
#define BRISEL_RAW(Type, name, Name, raw)                                                                    \
    BRISEL_STORE_AS(Type, name, Name, write(#name, SettingsValue(QString::fromUtf8(raw))))

BRISEL_BOOL(automatic, Automatic)
BRISEL_BOOL(claudeAlerts, ClaudeAlerts)
BRISEL_BOOL(approveFromAlert, ApproveFromAlert)
BRISEL_RAW(SearchEngine, searchEngine, SearchEngine, searchEngine_.id())
BRISEL_LIST(excludedApps, ExcludedApps)
BRISEL_STORE_AS(AppHidden, appHidden, AppHidden, writeJson("appHidden", encodeAppHidden(appHidden_)))
BRISEL_STORE_AS(std::vector<CustomAction>, customActions, CustomActions,
                writeJson("customActions", CustomAction::encodeList(customActions_)))
BRISEL_STORE_AS(std::vector<Snippet>, snippets, Snippets,
                writeJson("snippets", Snippet::encodeList(snippets_)))
BRISEL_BOOL(snippetsOn, SnippetsOn)
BRISEL_RAW(NotesTarget, notesTarget, NotesTarget, name(notesTarget_))
BRISEL_BOOL(numberKeys, NumberKeys)
BRISEL_RAW(ButtonLabels, buttonLabels, ButtonLabels, name(buttonLabels_))
BRISEL_RAW(AccentChoice, accent, Accent, name(accent_))
BRISEL_BOOL(keyboardSelections, KeyboardSelections)
BRISEL_BOOL(ignoreCodeWords, IgnoreCodeWords)
BRISEL_BOOL(learnFavourites, LearnFavourites)
BRISEL_BOOL(sounds, Sounds)
BRISEL_TEXT(settingsPage, SettingsPage)
BRISEL_STORE_AS(AppCounts, appCounts, AppCounts, writeJson("appCounts", encodeAppCounts(appCounts_)))
BRISEL_BOOL(onboarded, Onboarded)
BRISEL_RAW(Model, quickModel, QuickModel, quickModel_.alias())
BRISEL_RAW(Model, writeModel, WriteModel, writeModel_.alias())
BRISEL_BOOL(redactSecrets, RedactSecrets)
BRISEL_BOOL(redactPersonal, RedactPersonal)
BRISEL_LIST(aiBlockedApps, AiBlockedApps)
BRISEL_RAW(TaskTarget, taskTarget, TaskTarget, name(taskTarget_))
BRISEL_TEXT(obsidianVault, ObsidianVault)
BRISEL_TEXT(notionPage, NotionPage)
BRISEL_BOOL(autoUpdate, AutoUpdate)
BRISEL_LIST(smartOff, SmartOff)
BRISEL_BOOL(showSuggestion, ShowSuggestion)
BRISEL_TEXT(updateRepo, UpdateRepo)
BRISEL_STORE_AS(Usage, usage, Usage, writeJson("usage", usage_.encode()))

void BriselModel::setKeepClipboardHistory(bool value) {
    Q_EMIT willChange("keepClipboardHistory");
    keepClipboardHistory_ = value;
    write("keepClipboardHistory", SettingsValue(value));
    if (!value) setClips(pinnedOf(clips_));
}

void BriselModel::setBarTheme(BarTheme value) {
    Q_EMIT willChange("barTheme");
    barTheme_ = value;
    write("barTheme", SettingsValue(QString::fromUtf8(name(value))));
    // Look reads the theme just saved, so "system" follows the desktop's appearance.
    if (QCoreApplication::instance() && services_.appIcon)
        services_.appIcon->set(Look::isLight() ? AppIcon::Style::paper : AppIcon::Style::mono);
}

void BriselModel::setShortcut(Shortcut value) {
    Q_EMIT willChange("shortcut");
    shortcut_ = std::move(value);
    writeJson("shortcut", shortcut_.toJSON());
    registerShortcut();
}

void BriselModel::setCaptureShortcut(Shortcut value) {
    Q_EMIT willChange("captureShortcut");
    captureShortcut_ = std::move(value);
    writeJson("captureShortcut", captureShortcut_.toJSON());
    registerShortcut();
}

void BriselModel::setAiProvider(AIProvider value) {
    Q_EMIT willChange("aiProvider");
    aiProvider_ = value;
    write("aiProvider", SettingsValue(QString::fromUtf8(name(value))));
    setAiTest(std::nullopt);
}

void BriselModel::setLastAI(std::optional<QString> value) {
    Q_EMIT willChange("lastAI");
    lastAI_ = std::move(value);
    if (lastAI_)
        write("lastAI", SettingsValue(*lastAI_));
    else if (!store().remove(key("lastAI")))
        services_.log->line(
            QStringLiteral("Brisel: could not write \"lastAI\" to %1").arg(store().filePath()));
}

void BriselModel::setClips(std::vector<Clip> value) {
    Q_EMIT willChange("clips");
    const std::vector<Clip> before = pinnedOf(clips_);
    clips_ = std::move(value);
    // Only the pinned entries are stored, so copies coming and going write nothing.
    const std::vector<Clip> after = pinnedOf(clips_);
    if (after != before) writeJson("pinnedClips", Clip::encodeList(after));
}

void BriselModel::write(const char* name, const SettingsValue& value) {
    // The field keeps the new value; the user learns why it will not last.
    if (!Stored::put(store(), key(name), value))
        services_.log->line(
            QStringLiteral("Brisel: could not write \"%1\" to %2").arg(key(name), store().filePath()));
}

void BriselModel::writeJson(const char* name, const std::string& json) {
    write(name, SettingsValue(QByteArray::fromStdString(json)));
}

AIProvider BriselModel::providerRule() const {
    const bool tool = services_.claude->toolFound();
    return AIProviders::rule(tool, tool && hasAPIKey_);
}

QCoro::Task<> BriselModel::readKeysAtStart() {
    const QPointer<BriselModel> self(this);
    co_await recheckAPIKey();
    if (!self) co_return;
    keysKnown = true;
    // Unless the user chose a provider meanwhile.
    if (std::exchange(providerAfterKeys, false) &&
        !parse<AIProvider>(store().text(key("aiProvider")).value_or(QString()).toStdString()))
        setAiProvider(providerRule());
    const bool notion = co_await NotionKey::has(*services_.secrets);
    if (self) setHasNotionKey(notion);
}

QCoro::Task<> BriselModel::recheckAPIKey() {
    const QPointer<BriselModel> self(this);
    const bool stored = co_await APIKey::has(*services_.secrets);
    if (self) setHasAPIKey(stored);
}

void BriselModel::logUnreadable(const QString& name, const std::string& why) {
    // The default is about to replace it: keep what the user had.
    const auto copy = Stored::keepCopy(store(), name, now());
    services_.log->line(
        QStringLiteral("Brisel: the stored \"%1\" does not read (%2); %3")
            .arg(name, QString::fromStdString(why),
                 copy ? QStringLiteral("a copy is in ") + *copy : QStringLiteral("no copy could be kept")));
}

void BriselModel::loadSettings() {
    SettingsStore& s = store();
    const auto boolean = [&](const char* name, bool fallback) {
        return s.boolean(key(name)).value_or(fallback);
    };
    const auto text = [&](const char* name, const QString& fallback) {
        return s.text(key(name)).value_or(fallback);
    };
    const auto list = [&](const char* name, const QStringList& fallback) {
        if (auto v = s.textList(key(name))) return *v;
        if (s.contains(key(name))) logUnreadable(key(name), "not a list of texts");
        return fallback;
    };
    const auto raw = [&](const char* name) {
        auto t = s.text(key(name));
        return t ? std::optional<std::string>(t->toStdString()) : std::nullopt;
    };
    const auto stored = [&]<class T>(const char* name, T fallback, const Stored::Decoder<T>& decode) {
        auto decoded = Stored::read<T>(s, key(name), decode);
        if (decoded.isOk()) return std::move(decoded).value();
        if (decoded.isUnreadable()) logUnreadable(key(name), decoded.error());
        return fallback;
    };
    const auto enumeration = [&]<class E>(const char* name, E fallback, auto parse) -> E {
        const auto stored = raw(name);
        if (!stored) return fallback;
        if (auto e = parse(*stored)) return E(*e);
        return fallback;
    };

    setAutomatic(boolean("automatic", true));
    setClaudeAlerts(boolean("claudeAlerts", true));
    setApproveFromAlert(boolean("approveFromAlert", true));
    setSearchEngine(enumeration("searchEngine", SearchEngine(SearchEngine::google),
                                [](std::string_view t) { return SearchEngine::parse(t); }));
    setExcludedApps(list("excludedApps", {}));
    setAppHidden(stored("appHidden", AppHidden{}, Stored::Decoder<AppHidden>(decodeAppHidden)));
    setCustomActions(stored("customActions", CustomAction::examples(),
                            Stored::Decoder<std::vector<CustomAction>>(
                                [](auto value) { return CustomAction::decodeList(value); })));
    setSnippets(stored("snippets", defaultSnippets(), Stored::Decoder<std::vector<Snippet>>([](auto value) {
                           return Snippet::decodeList(value);
                       })));
    setSnippetsOn(boolean("snippetsOn", true));
    setKeepClipboardHistory(boolean("keepClipboardHistory", true));
    // "appleNotes" still reads; the default is the Markdown file.
    setNotesTarget(enumeration("notesTarget", NotesTarget::markdown, parse<NotesTarget>));
    setNumberKeys(boolean("numberKeys", true));
    setBarTheme(enumeration("barTheme", BarTheme::dark, parse<BarTheme>));
    setButtonLabels(enumeration("buttonLabels", ButtonLabels::icons, parse<ButtonLabels>));
    setAccent(enumeration("accent", AccentChoice::blue, parse<AccentChoice>));
    setKeyboardSelections(boolean("keyboardSelections", true));
    setIgnoreCodeWords(boolean("ignoreCodeWords", false));
    setLearnFavourites(boolean("learnFavourites", true));
    setSounds(boolean("sounds", false));

    setShortcut(stored("shortcut", defaultShortcut(), Stored::Decoder<Shortcut>(decodeShortcut)));

    const auto providerText = raw("aiProvider");
    const auto provider = providerText ? parse<AIProvider>(*providerText) : std::nullopt;
    if (provider)
        setAiProvider(*provider);
    else if (keysKnown || !services_.claude->toolFound())
        setAiProvider(providerRule());
    else
        providerAfterKeys = true;

    setSettingsPage(text("settingsPage", QStringLiteral("general")));
    setLastAI(s.text(key("lastAI")));
    setAppCounts(stored("appCounts", AppCounts{}, Stored::Decoder<AppCounts>(decodeAppCounts)));
    setOnboarded(boolean("onboarded", false));
    setQuickModel(enumeration("quickModel", Model(Model::haiku), Model::parse));
    setWriteModel(enumeration("writeModel", Model(Model::opus), Model::parse));
    setRedactSecrets(boolean("redactSecrets", true));
    setRedactPersonal(boolean("redactPersonal", false));
    setAiBlockedApps(list("aiBlockedApps", defaultAIBlockedApps()));

    setCaptureShortcut(
        stored("captureShortcut", defaultCaptureShortcut(), Stored::Decoder<Shortcut>(decodeShortcut)));

    setTaskTarget(enumeration("taskTarget", TaskTarget::reminders, parse<TaskTarget>));
    setObsidianVault(text("obsidianVault", {}));
    setNotionPage(text("notionPage", {}));
    setAutoUpdate(boolean("autoUpdate", true));
    setSmartOff(list("smartOff", {}));
    setShowSuggestion(boolean("showSuggestion", true));
    setUpdateRepo(text("updateRepo", defaultUpdateRepo));

    // The whole history gives way to the stored pinned clips; an unreadable list stays
    // stored until the pinned clips next change.
    setClips(stored("pinnedClips", std::vector<Clip>{},
                    Stored::Decoder<std::vector<Clip>>([](auto value) { return Clip::decodeList(value); })));

    setUsage(
        stored("usage", Usage{}, Stored::Decoder<Usage>([](auto value) { return Usage::decode(value); })));
}

void BriselModel::registerShortcut() {
    hotKey.reset();
    captureKey.reset();
    if (recordingShortcut_) return;
    const QPointer<BriselModel> self(this);
    // The handlers hop onto the event loop and do nothing once the model is gone.
    const auto later = [self](void (BriselModel::*run)()) {
        return [self, run] {
            QMetaObject::invokeMethod(
                self.data(),
                [self, run] {
                    if (self) (self.data()->*run)();
                },
                Qt::QueuedConnection);
        };
    };
    hotKey = services_.hotKeys->create(uint32_t(shortcut_.keyCode), uint32_t(shortcut_.modifiers),
                                       later(&BriselModel::showFromShortcut));
    captureKey =
        services_.hotKeys->create(uint32_t(captureShortcut_.keyCode), uint32_t(captureShortcut_.modifiers),
                                  later(&BriselModel::captureScreenText));
}
