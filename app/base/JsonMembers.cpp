/*
 * Edits one top-level member of a JSON text without writing the rest anew. scan walks the object
 * once and records byte offsets, stepping over values without parsing them; withMember makes a
 * single cut or insertion at those offsets in a copy. An Object therefore fits only the text it
 * was scanned from, and an edited text must be scanned again.
 */
#include "base/JsonMembers.h"

#include <nlohmann/json.hpp>

namespace JsonMembers {

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t skipSpace(std::string_view t, size_t i) {
    while (i < t.size() && space(t[i]))
        ++i;
    return i;
}

// One past the string that opens at `i`.
size_t skipString(std::string_view t, size_t i) {
    for (++i; i < t.size(); ++i) {
        // The character after a backslash is jumped over, so an escaped quote does not end the
        // string.
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return t.size();
}

// One past the value that starts at `i`; nesting is counted, never recursed into.
size_t skipValue(std::string_view t, size_t i) {
    if (i >= t.size()) return i;
    if (t[i] == '"') return skipString(t, i);
    if (t[i] == '{' || t[i] == '[') {
        // Braces and brackets share one count, enough for text known to be well formed: {"a":[1]}
        // goes 1, 2, 1, 0. Strings are jumped whole, so a bracket inside one is not counted.
        size_t depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                i = skipString(t, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return i;
    }
    while (i < t.size() && !space(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']')
        ++i;
    return i;
}

// The white space a member's line starts with, when the member begins its own line.
std::optional<std::string> lineIndent(std::string_view t, size_t start) {
    size_t i = start;
    while (i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t'))
        --i;
    if (i == 0 || t[i - 1] != '\n') return std::nullopt;
    return std::string(t.substr(i, start - i));
}

// The first line follows the key and gets no indent; each later line is moved right by the
// member's own.
std::string reindented(const std::string& value, const std::string& indent) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

} // namespace

std::optional<Object> scan(std::string_view t) {
    size_t i = 0;
    // Offsets still count the three bytes of the mark, as they index the whole text.
    if (t.starts_with("\xEF\xBB\xBF")) i = 3;
    i = skipSpace(t, i);
    if (i >= t.size() || t[i] != '{') return std::nullopt;
    Object object;
    object.open = i++;
    for (;;) {
        i = skipSpace(t, i);
        if (i >= t.size()) return std::nullopt;
        if (t[i] == '}') break;
        if (t[i] == ',') {
            ++i;
            continue;
        }
        if (t[i] != '"') return std::nullopt;
        Member m;
        m.start = i;
        const size_t keyEnd = skipString(t, i);
        // The library decodes the escapes, so a key can be compared with a plain name. Errors give
        // a value that is not a string instead of an exception.
        const auto key = nlohmann::json::parse(t.substr(i, keyEnd - i), nullptr, false);
        if (!key.is_string()) return std::nullopt;
        m.key = key.get<std::string>();
        i = skipSpace(t, keyEnd);
        if (i >= t.size() || t[i] != ':') return std::nullopt;
        m.valueStart = skipSpace(t, i + 1);
        m.valueEnd = skipValue(t, m.valueStart);
        i = m.valueEnd;
        object.members.push_back(std::move(m));
    }
    object.close = i;
    return object;
}

std::string withMember(std::string_view t, const Object& object, const std::string& key,
                       const std::string& value) {
    // Invalid UTF-8 in the key is replaced; by default dump() would throw.
    const std::string quoted =
        nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const Member* found = nullptr;
    size_t at = 0;
    // Runs to the end without a break, so the last of several duplicates is the one found.
    for (size_t n = 0; n < object.members.size(); ++n)
        if (object.members[n].key == key) {
            found = &object.members[n];
            at = n;
        }
    std::string out(t);
    if (found && !value.empty()) {
        const std::string indent = lineIndent(t, found->start).value_or(std::string());
        return out.replace(found->valueStart, found->valueEnd - found->valueStart, reindented(value, indent));
    }
    if (found) {
        // Taken out with the comma that joined it to its neighbour.
        size_t from = found->start, to = found->valueEnd;
        // In {"a":1,"b":2}, dropping b cuts from the end of a's value, comma included; dropping a
        // cuts up to b's opening quote. A sole member goes with the white space after it.
        if (at > 0)
            from = object.members[at - 1].valueEnd;
        else if (at + 1 < object.members.size())
            to = object.members[at + 1].start;
        else
            to = skipSpace(t, to);
        return out.erase(from, to - from);
    }
    if (value.empty()) return out;
    if (object.members.empty()) {
        // "{}" given a as 1 becomes three lines, the member indented by two spaces; white space
        // between the braces is replaced.
        const std::string inside = "\n  " + quoted + ": " + reindented(value, "  ") + "\n";
        return out.replace(object.open + 1, object.close - object.open - 1, inside);
    }
    const Member& last = object.members.back();
    const auto indent = lineIndent(t, last.start);
    // The new member copies the last one's layout: {"a":1} given b as 2 becomes {"a":1, "b": 2},
    // while a member on its own line is followed by another at the same indent.
    const std::string added =
        indent ? ",\n" + *indent + quoted + ": " + reindented(value, *indent) : ", " + quoted + ": " + value;
    return out.insert(last.valueEnd, added);
}

} // namespace JsonMembers
