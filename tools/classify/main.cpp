// Reads selections from standard input and prints how Brisel classifies each one, as one
// JSON object a line: {"kind": ..., "payload": ..., "preview": ...}; with --actions also the
// identifiers of the bar's candidate buttons and overflow edits for the kind ("bar", "more").
//
//   brisel-classify [--lines] [--actions] [--now 2026-03-04T10:00:00Z] [--tz Europe/Berlin]
//                   [--off phone,word]

#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "actions/Action.h"
#include "classifier/Detector.h"
#include "classifier/Preview.h"
#include "text/Text.h"

namespace {

using Json = nlohmann::ordered_json;

// The default instant is read once, when the options are built, so all selections of a run are
// read against the same moment unless --now replaces it.
struct Options {
    bool lines = false;
    bool actions = false;
    bool help = false;
    Instant now = Instants::now();
    std::set<std::string> off;
};

const char* const kUsage =
    "usage: brisel-classify [--lines] [--actions] [--now ISO-8601] [--tz ZONE] [--off NAME,NAME,...]";

const char* const kHelp =
    "Reads standard input as one selection (with --lines, each line as one) and prints how\n"
    "Brisel classifies it, one JSON object a selection: {\"kind\":...,\"payload\":...,\"preview\":...}.\n"
    "\n"
    "  --lines           classify each line of the input on its own\n"
    "  --actions         also print the bar's actions for each selection\n"
    "  --now ISO-8601    the time dates and durations are read against, e.g. 2026-03-04T10:00:00Z\n"
    "  --tz ZONE         the time zone, e.g. Europe/Berlin\n"
    "  --off NAME,...    kinds that are turned off, e.g. phone,word\n"
    "  -h, --help        print this help and exit\n"
    "\n"
    "Exit status: 0, or 2 when an argument is wrong.\n";

// Tries the patterns from the most to the least detailed and takes the first that fits the whole
// text. "2026-03-04T10:00Z" fails the first two for want of seconds and matches the third. Each
// pattern demands an offset or Z, so the result doesn't depend on --tz or on the order of the two
// options.
std::optional<Instant> parseInstant(std::string_view text) {
    const icu::UnicodeString u = Text::u16(text);
    for (const char* pattern :
         {"yyyy-MM-dd'T'HH:mm:ss.SSSXXX", "yyyy-MM-dd'T'HH:mm:ssXXX", "yyyy-MM-dd'T'HH:mmXXX"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) continue;
        // Lenient parsing would roll month 13 over into the next year instead of refusing it.
        format.setLenient(false);
        icu::ParsePosition pos(0);
        const UDate date = format.parse(u, pos);
        // ICU stops quietly at the first character it can't use, so the end position must be
        // compared too, or trailing text would be accepted.
        if (pos.getErrorIndex() < 0 && pos.getIndex() == u.length()) return Instants::fromUDate(date);
    }
    return std::nullopt;
}

std::string isoText(Instant instant) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd'T'HH:mm:ss'Z'"), icu::Locale("en_US_POSIX"),
                                 status);
    // The Z in the pattern is a quoted letter, not a computed zone. Without GMT here the default
    // zone's local time would be printed with a false Z.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    format.format(Instants::toUDate(instant), out);
    return Text::u8(out);
}

// Sets the ICU default zone too: the classifier and the previews read it.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // When an option that needs a value comes last, its branch is skipped and the final else
        // reports the missing value. Otherwise the next argument is taken as the value, even if it
        // starts with dashes.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            // Later arguments are not looked at, but a wrong one before this has already ended the
            // parse.
            options.help = true;
            return options;
        } else if (arg == "--lines") {
            options.lines = true;
        } else if (arg == "--actions") {
            options.actions = true;
        } else if (arg == "--now" && hasValue) {
            const auto now = parseInstant(argv[++i]);
            if (!now) {
                std::cerr
                    << "brisel-classify: --now needs an ISO 8601 instant such as 2026-03-04T10:00:00Z\n";
                return std::nullopt;
            }
            options.now = *now;
        } else if (arg == "--tz" && hasValue) {
            const icu::UnicodeString id = Text::u16(argv[++i]);
            std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
            // For a name it doesn't know, ICU gives back its unknown zone, not null, so that zone
            // has to be compared for.
            if (!zone || *zone == icu::TimeZone::getUnknown()) {
                std::cerr << "brisel-classify: unknown time zone: " << argv[i] << "\n";
                return std::nullopt;
            }
            // ICU takes ownership of the zone, hence the release.
            icu::TimeZone::adoptDefault(zone.release());
        } else if (arg == "--off" && hasValue) {
            const std::string_view list = argv[++i];
            // Empty names are skipped and a repeated --off adds to the set. For "phone,,word" the
            // commas are found at 5 and 6, then the end at 11, which adds "phone", nothing and
            // "word"; start becomes 12 and the loop ends.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start) options.off.emplace(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else {
            const bool takesValue = arg == "--now" || arg == "--tz" || arg == "--off";
            std::cerr << "brisel-classify: " << (takesValue ? "missing value for " : "unknown option ") << arg
                      << "\n"
                      << kUsage << "\n";
            return std::nullopt;
        }
    }
    return options;
}

// Visitor over the value of a Kind: overload resolution picks the object to print for the
// alternative held.
struct PayloadJson {
    Json operator()(const Kind::Email& k) const { return {{"address", k.address}}; }
    Json operator()(const Kind::Url& k) const { return {{"url", k.url}}; }
    Json operator()(const Kind::Color& k) const {
        return {{"hex", k.formats.hex}, {"rgb", k.formats.rgb}, {"hsl", k.formats.hsl}};
    }
    Json operator()(const Kind::Duration& k) const { return {{"seconds", k.seconds}}; }
    Json operator()(const Kind::Date& k) const { return {{"date", isoText(k.date)}, {"hasTime", k.hasTime}}; }
    // The zone key stays in the object as null when the text named no zone.
    Json operator()(const Kind::Time& k) const {
        return {{"hour", k.time.hour},
                {"minute", k.time.minute},
                {"zone", k.time.zone ? Json(*k.time.zone) : Json()}};
    }
    Json operator()(const Kind::Money& k) const { return {{"amount", k.amount}, {"code", k.code}}; }
    Json operator()(const Kind::Unit& k) const {
        return {{"value", k.result.value}, {"unit", k.result.unit}};
    }
    Json operator()(const Kind::Math& k) const { return {{"value", k.value}}; }
    Json operator()(const Kind::Address& k) const { return {{"address", k.address}}; }
    Json operator()(const Kind::Long& k) const { return {{"words", k.words}}; }
    Json operator()(const Kind::Phone& k) const { return {{"number", k.number}}; }
    Json operator()(const Kind::Path& k) const { return {{"path", k.path}}; }
    Json operator()(const Kind::Word& k) const { return {{"word", k.word}}; }
    // Catches the alternatives without an overload above. A new kind that carries data would
    // compile and print null until it gets its own overload.
    template <class None> Json operator()(const None&) const { return nullptr; }
};

Json describe(std::string_view selection, const Options& options) {
    const Kind kind = Detector::detect(selection, options.now, options.off);
    // A copy of the default zone, which --tz may have set during parsing, so the options must be
    // parsed before this runs.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const auto preview = Detector::preview(kind, options.now, *zone);
    Json out;
    out["kind"] = std::string(kind.name());
    out["payload"] = std::visit(PayloadJson{}, kind.value);
    // A missing preview is written as null, so the key is present in each object; the ordered JSON
    // type prints keys in the order they are set here.
    out["preview"] = preview ? Json(*preview) : Json();
    if (options.actions) {
        const auto ids = [](const std::vector<Action>& actions) {
            Json list = Json::array();
            for (const auto action : actions)
                list.push_back(std::string(action.id()));
            return list;
        };
        out["bar"] = ids(Action::bar(kind));
        out["more"] = ids(Action::more(kind));
    }
    return out;
}

// The views point into the input, which must outlive them unchanged. Without lines the whole input
// is one selection, even when empty and with its last newline kept. With lines, "a\r\n\nb" gives
// "a", "" and "b"; a final newline adds no empty selection, and empty input gives none.
std::vector<std::string_view> selections(std::string_view input, bool lines) {
    if (!lines) return {input};
    std::vector<std::string_view> out;
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) return 2;
    if (options->help) {
        std::cout << kUsage << "\n" << kHelp;
        // The flush comes before the status is chosen, so help that couldn't be written ends with
        // 1.
        return std::cout.flush() ? 0 : 1;
    }
    // In blocks: a stream iterator costs a call per byte, seconds for a selection of 20 MB.
    std::string input;
    // Has to come before the first read, as its effect after input or output has happened is left
    // to the implementation.
    std::ios::sync_with_stdio(false);
    // A short last block makes read fail although bytes arrived, so gcount decides too. With 70000
    // bytes the first round takes 65536, the second fails but adds 4464, and the third gets none
    // and ends the loop.
    for (char block[1 << 16]; std::cin.read(block, sizeof block) || std::cin.gcount() > 0;)
        input.append(block, static_cast<size_t>(std::cin.gcount()));
    // A selection may hold ill-formed UTF-8, on which dump throws by default; the replace handler
    // writes the replacement character instead. The indent of -1 keeps each object on one line.
    for (const auto selection : selections(input, options->lines))
        std::cout << describe(selection, *options).dump(-1, ' ', false, Json::error_handler_t::replace)
                  << '\n';
    return 0;
}
