/*
 * Finds an address with one large regular expression glued together from the string pieces below.
 * A street may be followed by a unit, a tail of city and postcode, and a country; a US city line
 * can also match by itself. The pieces are initialised in the order they are written, so each must
 * stand below the ones it uses. pattern() compiles the result on first use, and both first()
 * functions search with it.
 */
#include "classifier/AddressRecognizer.h"

#include <string>

#include "text/Rx.h"

namespace AddressRecognizer {
namespace {

// Capitalised or numbered words only, so that running prose ("2 dogs on the street") is no
// street name.
const std::string kName = "(?:[\\p{Lu}\\d][\\p{L}\\d'’.-]*)";
// Covers "12", "221B" and ranges such as "12-14".
const std::string kHouse = "\\d{1,6}[A-Za-z]?(?:-\\d{1,4})?";
// The word boundary keeps "S" from matching the start of "Sunset" and makes "NE" match whole
// although "N" is tried first.
const std::string kDirection = "(?:N|S|E|W|NE|NW|SE|SW)\\b\\.?";
// Case is ignored inside this group only, so the capital letter that kName asks for still counts.
// The boundary stops "st" from matching in "Stone".
const std::string kStreetWord =
    "(?i:street|st|avenue|ave|road|rd|boulevard|blvd|lane|ln|drive|dr|court|ct|place|pl|way|terrace|ter|"
    "parkway|pkwy|highway|hwy|circle|cir|square|sq|crescent|cres|close|grove|gardens|row|mews|hill|loop|"
    "alley|"
    "trail|plaza|walk)\\b\\.?";
// Street types that come first in French, Italian, Spanish and Portuguese addresses.
const std::string kRomanceWord =
    "(?i:rue|avenue|boulevard|bd|place|chemin|allée|impasse|quai|cours|route|via|"
    "viale|piazza|corso|calle|avenida|plaza|paseo|carrer|rua|largo)\\b\\.?";
// Street types written at the end of the name in German, Dutch and Scandinavian addresses.
const std::string kGluedWord = "(?i:straße|strasse|str\\.|weg|gasse|platz|allee|ring|damm|ufer|laan|straat|"
                               "gracht|plein|kade|vej|gade|gatan|gata|vägen|veien)";
// Digits are left out, so a house number written after the name is not swallowed.
const std::string kWords = "(?:\\s+[\\p{L}'’.-]+){1,5}";

// Five shapes are tried in order. "221B Baker Street" splits into house, name and street word;
// "Broadway" has its own shape because no street word follows it. In "Hauptstraße 5" the leading
// letters first take the whole word, then give back "straße" for kGluedWord.
const std::string kStreet = "(?:" + kHouse + "\\s+(?:" + kDirection + "\\s+)?(?:" + kName + "\\s+){1,4}" +
                            kStreetWord + "(?:\\s+" + kDirection + ")?" + "|" + kHouse + "\\s+Broadway\\b" +
                            "|" + kHouse + ",?\\s+" + kRomanceWord + kWords + "|" + "\\p{Lu}[\\p{L}-]*" +
                            kGluedWord + "\\s+" + kHouse + "\\b" + "|" + kRomanceWord + kWords + "\\s+" +
                            kHouse + "\\b)";

const std::string kUnit =
    "(?:,?\\s*(?i:apt|apartment|suite|ste|unit|floor|fl)\\.?\\s*#?[\\w-]+|,?\\s*#\\s*[\\w-]+)";
// A comma or line break is required; spaces alone do not separate two parts.
const std::string kSep = "(?:\\s*[,\\n]\\s*)";
// Each word ends at a word boundary, so "London SW1A" leaves the postcode whole.
const std::string kCityWord = "\\p{Lu}[\\p{L}'’.-]*(?![\\p{L}\\d])";
const std::string kCity = "(?:" + kCityWord + "(?:[ -]" + kCityWord + "){0,3})";
const std::string kState =
    "(?:AL|AK|AZ|AR|CA|CO|CT|DE|DC|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|"
    "NV|NH|NJ|NM|NY|NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY|PR)\\b";
const std::string kZip = "\\d{5}(?:-\\d{4})?\\b";
// In "SW1A 1AA" the pieces are "SW", "1", "A", the space, "1" and "AA".
const std::string kUkPostcode = "[A-Z]{1,2}\\d[A-Z\\d]?\\s*\\d[A-Z]{2}\\b";
// "10115 Berlin", "D-10115 Berlin", "1012 AB Amsterdam", "75001 Paris".
const std::string kEuPostcode = "(?:[A-Z]{1,2}-)?\\d{4,5}(?:\\s?[A-Z]{2}(?=\\s))?";
const std::string kCountry =
    "(?:USA|U\\.S\\.A\\.|United States|UK|United Kingdom|England|Scotland|Wales|Ireland|"
    "Germany|Deutschland|France|Italy|Italia|Spain|España|Portugal|Netherlands|Nederland|"
    "Belgium|Austria|Österreich|Switzerland|Schweiz|Suisse|Denmark|Sweden|Norway)\\b";

// The US form comes first because the first alternative that fits wins: a bare city would accept
// ", Springfield" and leave "IL 62704" outside the match.
const std::string kTail = "(?:" + kSep + "?\\s*" + kCity + ",?\\s+" + kState + "(?:\\s+" + kZip + ")?" + "|" +
                          kSep + kEuPostcode + "\\s+" + kCity + "|" + kSep + kCity + "(?:,?\\s+" +
                          kUkPostcode + ")?" + "|" + kSep + kUkPostcode + ")";

const Rx& pattern() {
    // Without a street in front, the comma, state and ZIP code are all required, since a city name
    // alone would match any capitalised word.
    static const Rx rx = Rx::plain("(?:" + kStreet + kUnit + "?" + kTail + "?(?:" + kSep + kCountry +
                                   ")?|\\b" + kCity + ",\\s*" + kState + "\\s+" + kZip + ")");
    return rx;
}

} // namespace

std::optional<Text::Range16> first(const icu::UnicodeString& text) {
    if (const auto hit = pattern().first(text)) return hit->range;
    return std::nullopt;
}

std::optional<Text::Range16> first(std::string_view text) {
    // The range counts UTF-16 units, not bytes of the argument: "Hauptstraße 5" is 13 units long
    // but 14 bytes in UTF-8.
    return first(Text::u16(text));
}

} // namespace AddressRecognizer
