#pragma once
// The stored form shared by the record lists (custom actions, snippets, pinned clips): a
// JSON array of the records' objects. One entry that does not read makes the whole list
// unreadable, so that the caller keeps what it could not read instead of writing over it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/Records.h"

namespace Records {

// What each list says when it does not read; the entry's number (from 1) goes between
// `entry` and `entryEnd`.
struct ListTexts {
    const char* notJson;
    const char* notArray;
    const char* entry;
    const char* entryEnd = " does not read";
};

// T::fromJson(object) gives one record or none.
template <class T> Decoded<std::vector<T>> fromJsonList(const nlohmann::json& array, const ListTexts& texts) {
    using Result = Decoded<std::vector<T>>;
    if (!array.is_array()) return Result::unreadable(texts.notArray);
    std::vector<T> out;
    out.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        auto record = T::fromJson(array[i]);
        if (!record) return Result::unreadable(texts.entry + std::to_string(i + 1) + texts.entryEnd);
        out.push_back(std::move(*record));
    }
    return Result::ok(std::move(out));
}

template <class T>
Decoded<std::vector<T>> decodeList(std::optional<std::string_view> stored, const ListTexts& texts) {
    if (!stored) return Decoded<std::vector<T>>::missing();
    const nlohmann::json parsed = nlohmann::json::parse(stored->begin(), stored->end(), nullptr, false);
    if (parsed.is_discarded()) return Decoded<std::vector<T>>::unreadable(texts.notJson);
    return fromJsonList<T>(parsed, texts);
}

// The array of record.toJson(), in the JSON flavour toJson() gives (ordered keys or not).
template <class T> std::string encodeList(const std::vector<T>& records) {
    using Json = decltype(std::declval<const T&>().toJson());
    Json array = Json::array();
    for (const auto& record : records)
        array.push_back(record.toJson());
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace Records
