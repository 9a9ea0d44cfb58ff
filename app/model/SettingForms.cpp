// The stored forms of the settings whose codecs live nowhere else.
#include "model/SettingForms.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The caller must have checked that there is a stored text. With exceptions off, broken JSON gives
// a discarded value, which is not an object, so the callers' is_object() test catches syntax
// errors as well.
json parseJson(std::optional<std::string_view> stored) {
    return json::parse(stored->begin(), stored->end(), nullptr, false);
}

} // namespace

// One bad entry makes the whole table unreadable; a partly read table is not returned.
Decoded<AppHidden> SettingForms::decodeAppHidden(std::optional<std::string_view> stored) {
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

std::string SettingForms::encodeAppHidden(const AppHidden& hidden) {
    json o = json::object();
    for (const auto& [app, ids] : hidden) {
        json list = json::array();
        for (const auto& id : ids)
            list.push_back(id.toStdString());
        o[app.toStdString()] = list;
    }
    // Invalid UTF-8 is written as the replacement character; the default handler would throw here.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

Decoded<AppCounts> SettingForms::decodeAppCounts(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<AppCounts>::missing();
    const json o = parseJson(stored);
    if (!o.is_object()) return Decoded<AppCounts>::unreadable("not a JSON object");
    AppCounts out;
    for (const auto& [app, counts] : o.items()) {
        if (!counts.is_object())
            return Decoded<AppCounts>::unreadable("the entry of " + app + " is no object");
        // Made before the counts are read, so an application with an empty object keeps its empty
        // row.
        auto& row = out[QString::fromStdString(app)];
        // 9223372036854775807 is accepted and one more is refused. A count written as 2.0 is
        // refused as well, since it parses as a floating-point number.
        for (const auto& [action, n] : counts.items()) {
            // An unsigned count past the signed range would read back negative.
            if (!n.is_number_integer() || (n.is_number_unsigned() && n.get<uint64_t>() > uint64_t(INT64_MAX)))
                return Decoded<AppCounts>::unreadable("a count of " + app + " is no integer");
            row[QString::fromStdString(action)] = n.get<int64_t>();
        }
    }
    return Decoded<AppCounts>::ok(std::move(out));
}

std::string SettingForms::encodeAppCounts(const AppCounts& counts) {
    json o = json::object();
    for (const auto& [app, row] : counts) {
        json r = json::object();
        for (const auto& [action, n] : row)
            r[action.toStdString()] = n;
        o[app.toStdString()] = r;
    }
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

Decoded<Shortcut> SettingForms::decodeShortcut(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<Shortcut>::missing();
    // fromJSON gives no reason for a refusal, so broken JSON and an unusable combination share one
    // message.
    if (auto s = Shortcut::fromJSON(*stored)) return Decoded<Shortcut>::ok(std::move(*s));
    return Decoded<Shortcut>::unreadable("not a usable key combination");
}

// Keeps the order of the clips. PinnedClips::storesSame compares two of these results, so swapping
// two pinned clips counts as a change to write, while adding or moving an unpinned one does not.
std::vector<Clip> SettingForms::pinnedOf(const std::vector<Clip>& clips) {
    std::vector<Clip> out;
    for (const auto& c : clips)
        if (c.pinned) out.push_back(c);
    return out;
}

std::string SettingForms::encodeShortcut(const Shortcut& shortcut) {
    return shortcut.toJSON();
}

// A free function because the Json form calls its encoder as encodeJson(value), which a pointer to
// a member function does not allow.
std::string SettingForms::encodeUsage(const Usage& usage) {
    return usage.encode();
}
