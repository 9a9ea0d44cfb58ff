#include "ai/AI.h"
#include "classifier/Everyday.h"

#include <memory>

#include <nlohmann/json.hpp>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "text/Text.h"

namespace AI {

namespace {

using nlohmann::json;

bool isSeparator(std::string_view line) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return !line.empty() && line.find_first_not_of('-') == std::string_view::npos;
}

// The member's text trimmed; anything that is not a text reads as empty.
std::string field(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return Text::trimmed(it->get_ref<const std::string&>());
}

// The member when it is an array of objects only; anything else counts as empty.
std::vector<json> objects(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return {};
    for (const auto& element : *it)
        if (!element.is_object()) return {};
    return it->get<std::vector<json>>();
}

// The date when the formatter reads the whole text.
std::optional<UDate> wholeParse(const icu::SimpleDateFormat& format, const icu::UnicodeString& source) {
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
    return parsed;
}

// The wall-clock time of a UTC date in ICU's default zone; a skipped time moves forward by
// the length of the gap, as the calendar resolves it.
std::optional<UDate> sameWallTime(UDate utc) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar wall(*icu::TimeZone::getGMT(), status);
    icu::GregorianCalendar local(status);
    if (U_FAILURE(status)) return std::nullopt;
    wall.setTime(utc, status);
    local.clear();
    for (const auto field :
         {UCAL_EXTENDED_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND})
        local.set(field, wall.get(field, status));
    const UDate out = local.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

} // namespace

std::vector<std::string> replies(std::string_view answer) {
    std::vector<std::string> out;
    std::string run;
    bool hasLine = false;
    const auto finish = [&] {
        if (hasLine) {
            std::string reply = Text::trimmed(run);
            if (!reply.empty()) out.push_back(std::move(reply));
        }
        run.clear();
        hasLine = false;
    };
    size_t from = 0;
    while (true) {
        const size_t end = answer.find('\n', from);
        const std::string_view line = answer.substr(from, end == std::string_view::npos ? end : end - from);
        if (isSeparator(line)) {
            finish();
        } else {
            if (hasLine) run += '\n';
            run.append(line);
            hasLine = true;
        }
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    finish();
    return out;
}

std::optional<DateValue> date(std::string_view text) {
    static constexpr std::pair<const char*, bool> patterns[] = {
        {"yyyy-MM-dd'T'HH:mm", true}, {"yyyy-MM-dd'T'HH:mm:ss", true}, {"yyyy-MM-dd", false}};
    const icu::UnicodeString source = Text::u16(text);
    for (const auto& [pattern, hasTime] : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) continue;
        format.setLenient(false);
        if (const auto parsed = wholeParse(format, source))
            return DateValue{Instants::fromUDate(*parsed), hasTime};
        // A wall-clock time that a daylight-saving change skips (in some zones the midnight
        // that starts the day) does not read in the local zone, which would drop the item.
        // Read it in UTC, where no time is skipped, and place it past the gap.
        format.setTimeZone(*icu::TimeZone::getGMT());
        if (const auto utc = wholeParse(format, source))
            if (const auto local = sameWallTime(*utc)) return DateValue{Instants::fromUDate(*local), hasTime};
    }
    return std::nullopt;
}

std::optional<Extracted> extracted(std::string_view answer) {
    const size_t open = answer.find('{');
    const size_t close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open)
        return std::nullopt;
    const std::string_view window = answer.substr(open, close - open + 1);
    // Deeper nesting than any answer has would overflow the stack when items are copied.
    if (!Everyday::jsonDepthWithin(window)) return std::nullopt;
    const json value = json::parse(window, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;

    Extracted out;
    for (const auto& event : objects(value, "events")) {
        std::string title = field(event, "title");
        const auto start = date(field(event, "start"));
        if (title.empty() || !start) continue;
        const auto allDay = event.find("allDay");
        const bool markedAllDay = allDay != event.end() && allDay->is_boolean() && allDay->get<bool>();
        out.events.push_back({std::move(title), start->date, markedAllDay || !start->hasTime});
    }
    for (const auto& task : objects(value, "tasks")) {
        std::string title = field(task, "title");
        if (title.empty()) continue;
        const auto due = date(field(task, "due"));
        Extracted::ToDo todo{std::move(title), std::nullopt, false};
        if (due) {
            todo.due = due->date;
            todo.hasTime = due->hasTime;
        }
        out.tasks.push_back(std::move(todo));
    }
    for (const auto& contact : objects(value, "contacts")) {
        Extracted::Contact c{field(contact, "name"), field(contact, "email"), field(contact, "phone")};
        if (c.name.empty() && c.email.empty() && c.phone.empty()) continue;
        out.contacts.push_back(std::move(c));
    }
    return out;
}

} // namespace AI
