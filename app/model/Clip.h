#pragma once
// One clipboard-history entry and its stored JSON form (only pinned clips are stored).

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/Records.h"
#include "text/Instant.h"

// One clipboard-history entry.
struct Clip {
    QString id; // upper-case UUID text
    std::optional<QString> text;
    std::optional<QByteArray> image; // PNG
    bool pinned = false;
    Instant date;

    bool operator==(const Clip&) const = default;

    // {"id", "text"?, "image"?, "pinned", "date"} in that order; text and image only when
    // present, the date as seconds since 1 January 2001.
    nlohmann::ordered_json toJson() const;
    // Needs "id" (a UUID), "pinned" and "date"; a missing or null text or image is absent.
    static std::optional<Clip> fromJson(const nlohmann::json& object);
    // A stored array: one clip that does not read makes the whole list unreadable.
    static Decoded<std::vector<Clip>> decodeList(std::optional<std::string_view> stored);
    static std::string encodeList(const std::vector<Clip>& clips);
};
