#pragma once
// How each kind of setting is kept in the settings store. A form reads an entry (ok,
// missing, or unreadable: the loader backs unreadable ones up before the default replaces
// them; a value of the wrong type or naming no case falls back quietly) and gives the entry
// a value is written as (none removes the entry).

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/Language.h"
#include "actions/Transforms.h"
#include "desktop/Shortcut.h"
#include "model/Clip.h"
#include "model/EnumNames.h"
#include "model/PerApp.h"
#include "model/Stored.h"
#include "records/CustomAction.h"
#include "records/Snippet.h"
#include "records/Usage.h"
#include "services/SettingsStore.h"

namespace SettingForms {

Decoded<AppHidden> decodeAppHidden(std::optional<std::string_view> stored);
std::string encodeAppHidden(const AppHidden& hidden);
Decoded<AppCounts> decodeAppCounts(std::optional<std::string_view> stored);
std::string encodeAppCounts(const AppCounts& counts);
Decoded<Shortcut> decodeShortcut(std::optional<std::string_view> stored);
std::string encodeShortcut(const Shortcut& shortcut);
std::string encodeUsage(const Usage& usage);
std::vector<Clip> pinnedOf(const std::vector<Clip>& clips);

// Most forms are written on every assignment; Stored::put skips a value stored already.
struct WrittenEachTime {
    template <class T> static bool storesSame(const T&, const T&) { return false; }
};

struct Flag : WrittenEachTime {
    static Decoded<bool> decode(const SettingsStore& store, const QString& key) {
        const auto v = store.boolean(key);
        return v ? Decoded<bool>::ok(*v) : Decoded<bool>::missing();
    }
    static std::optional<SettingsValue> encode(bool value) { return SettingsValue(value); }
};

struct Text : WrittenEachTime {
    static Decoded<QString> decode(const SettingsStore& store, const QString& key) {
        auto v = store.text(key);
        return v ? Decoded<QString>::ok(std::move(*v)) : Decoded<QString>::missing();
    }
    static std::optional<SettingsValue> encode(const QString& value) { return SettingsValue(value); }
};

// A text that may be absent: absent removes the entry.
struct OptionalText : WrittenEachTime {
    static Decoded<std::optional<QString>> decode(const SettingsStore& store, const QString& key) {
        return Decoded<std::optional<QString>>::ok(store.text(key));
    }
    static std::optional<SettingsValue> encode(const std::optional<QString>& value) {
        if (!value) return std::nullopt;
        return SettingsValue(*value);
    }
};

struct TextList : WrittenEachTime {
    static Decoded<QStringList> decode(const SettingsStore& store, const QString& key) {
        if (auto v = store.textList(key)) return Decoded<QStringList>::ok(std::move(*v));
        if (store.contains(key)) return Decoded<QStringList>::unreadable("not a list of texts");
        return Decoded<QStringList>::missing();
    }
    static std::optional<SettingsValue> encode(const QStringList& value) { return SettingsValue(value); }
};

// A case stored by its text; `text` gives the stored text and `parse` reads it back.
template <class E, auto text, auto parse> struct ByText : WrittenEachTime {
    static Decoded<E> decode(const SettingsStore& store, const QString& key) {
        const auto stored = store.text(key);
        if (!stored) return Decoded<E>::missing();
        if (auto e = parse(stored->toStdString())) return Decoded<E>::ok(E(*e));
        return Decoded<E>::missing();
    }
    static std::optional<SettingsValue> encode(E value) {
        const std::string_view t = text(value);
        return SettingsValue(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
};

inline std::string_view engineId(SearchEngine e) {
    return e.id();
}
inline std::string_view modelAlias(Model m) {
    return m.alias();
}
template <class E> using Named = ByText<E, name<E>, parse<E>>;
using EngineId = ByText<SearchEngine, engineId, SearchEngine::parse>;
using ModelAlias = ByText<Model, modelAlias, Model::parse>;

// A JSON-coded value kept as data.
template <class T, auto decodeJson, auto encodeJson> struct Json : WrittenEachTime {
    static Decoded<T> decode(const SettingsStore& store, const QString& key) {
        return Stored::read<T>(store, key, Stored::Decoder<T>(decodeJson));
    }
    static std::optional<SettingsValue> encode(const T& value) {
        return SettingsValue(QByteArray::fromStdString(encodeJson(value)));
    }
};

using AppHiddenJson = Json<AppHidden, decodeAppHidden, encodeAppHidden>;
using AppCountsJson = Json<AppCounts, decodeAppCounts, encodeAppCounts>;
using ShortcutJson = Json<Shortcut, decodeShortcut, encodeShortcut>;
using CustomActionsJson = Json<std::vector<CustomAction>, CustomAction::decodeList, CustomAction::encodeList>;
using SnippetsJson = Json<std::vector<Snippet>, Snippet::decodeList, Snippet::encodeList>;
using UsageJson = Json<Usage, Usage::decode, encodeUsage>;

// The clipboard history: only the pinned entries are stored, so copies coming and going
// write nothing.
struct PinnedClips : Json<std::vector<Clip>, Clip::decodeList, Clip::encodeList> {
    static std::optional<SettingsValue> encode(const std::vector<Clip>& clips) {
        return SettingsValue(QByteArray::fromStdString(Clip::encodeList(pinnedOf(clips))));
    }
    static bool storesSame(const std::vector<Clip>& a, const std::vector<Clip>& b) {
        return pinnedOf(a) == pinnedOf(b);
    }
};

} // namespace SettingForms
