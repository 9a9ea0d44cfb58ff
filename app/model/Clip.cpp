#include "model/Clip.h"

#include <cmath>

using nlohmann::json;

namespace {

// About three million years either side of 2001: any real date, with room for the
// arithmetic done on it; beyond that the milliseconds would overflow.
constexpr double kMaxStoredSeconds = 1e14;

// Seconds since 2001 to milliseconds, rounded: a truncating conversion would lose a
// millisecond on the way back for many stored dates.
Instant fromStoredSeconds(double seconds) {
    return Instant(std::chrono::milliseconds(std::llround((seconds + Instants::kReferenceOffset) * 1000.0)));
}

} // namespace

nlohmann::ordered_json Clip::toJson() const {
    nlohmann::ordered_json o;
    o["id"] = id.toStdString();
    if (text) o["text"] = text->toStdString();
    if (image) o["image"] = image->toBase64().toStdString();
    o["pinned"] = pinned;
    o["date"] = Instants::toReferenceSeconds(date);
    return o;
}

std::optional<Clip> Clip::fromJson(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto pinned = object.find("pinned");
    const auto date = object.find("date");
    if (id == object.end() || !id->is_string()) return std::nullopt;
    if (pinned == object.end() || !pinned->is_boolean()) return std::nullopt;
    if (date == object.end() || !date->is_number()) return std::nullopt;
    if (!(std::abs(date->get<double>()) <= kMaxStoredSeconds)) return std::nullopt;
    const auto uuid = Records::uuid(id->get<std::string>());
    if (!uuid) return std::nullopt;
    Clip clip;
    clip.id = QString::fromStdString(*uuid);
    clip.pinned = pinned->get<bool>();
    clip.date = fromStoredSeconds(date->get<double>());
    if (const auto t = object.find("text"); t != object.end() && !t->is_null()) {
        if (!t->is_string()) return std::nullopt;
        clip.text = QString::fromStdString(t->get<std::string>());
    }
    if (const auto i = object.find("image"); i != object.end() && !i->is_null()) {
        if (!i->is_string()) return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(i->get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        clip.image = *decoded;
    }
    return clip;
}

Decoded<std::vector<Clip>> Clip::decodeList(std::optional<std::string_view> stored) {
    using Result = Decoded<std::vector<Clip>>;
    if (!stored) return Result::missing();
    const json array = json::parse(stored->begin(), stored->end(), nullptr, false);
    if (!array.is_array()) return Result::unreadable("the stored clips are not a JSON array");
    std::vector<Clip> clips;
    clips.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        auto clip = fromJson(array[i]);
        if (!clip) return Result::unreadable("clip " + std::to_string(i + 1) + " does not read");
        clips.push_back(std::move(*clip));
    }
    return Result::ok(std::move(clips));
}

std::string Clip::encodeList(const std::vector<Clip>& clips) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& c : clips)
        array.push_back(c.toJson());
    return array.dump(-1, ' ', false, json::error_handler_t::replace);
}
