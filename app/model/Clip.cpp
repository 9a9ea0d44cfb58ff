/*
 * Turns a clipboard entry into a JSON object and back, and is strict on the way in. Every field is
 * checked before fromJson gives out a Clip, so its caller gets a whole entry or nothing. Dates
 * travel as fractional seconds and are held in whole milliseconds. The two list functions leave
 * the array to Records and supply only the texts for its errors.
 */
#include "model/Clip.h"

#include <cmath>

#include "records/StoredList.h"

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
    // Negated so that a NaN is refused too. At the limit 1e14 seconds become about 1e17
    // milliseconds, well below the 9.2e18 a 64-bit integer holds.
    if (!(std::abs(date->get<double>()) <= kMaxStoredSeconds)) return std::nullopt;
    const auto uuid = Records::uuid(id->get<std::string>());
    if (!uuid) return std::nullopt;
    Clip clip;
    clip.id = QString::fromStdString(*uuid);
    clip.pinned = pinned->get<bool>();
    clip.date = fromStoredSeconds(date->get<double>());
    // A text of the wrong type refuses the whole clip, which keeps a damaged entry from passing as
    // one without text.
    if (const auto t = object.find("text"); t != object.end() && !t->is_null()) {
        if (!t->is_string()) return std::nullopt;
        clip.text = QString::fromStdString(t->get<std::string>());
    }
    if (const auto i = object.find("image"); i != object.end() && !i->is_null()) {
        if (!i->is_string()) return std::nullopt;
        // Without the abort flag Qt skips invalid characters and would return damaged image bytes
        // as a success.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(i->get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        clip.image = *decoded;
    }
    return clip;
}

namespace {
const Records::ListTexts kListTexts{"the stored clips are not a JSON array",
                                    "the stored clips are not a JSON array", "clip "};
} // namespace

Decoded<std::vector<Clip>> Clip::decodeList(std::optional<std::string_view> stored) {
    return Records::decodeList<Clip>(stored, kListTexts);
}

std::string Clip::encodeList(const std::vector<Clip>& clips) {
    return Records::encodeList(clips);
}
