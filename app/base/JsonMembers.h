#pragma once
// The members of a JSON document's top-level object as spans of its text, so that one
// member can be read, replaced or dropped while every other byte stays as written: numbers
// as the user wrote them, key order, duplicate keys, escapes and indentation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace JsonMembers {

struct Member {
    std::string key;  // decoded
    size_t start = 0; // of the key's opening quote
    size_t valueStart = 0;
    size_t valueEnd = 0; // one past the value
    std::string_view value(std::string_view text) const {
        return text.substr(valueStart, valueEnd - valueStart);
    }
};

struct Object {
    size_t open = 0;  // the opening brace
    size_t close = 0; // the closing brace
    std::vector<Member> members;
};

// The top-level object of a text that already parsed as JSON; none when its top level is
// not an object.
std::optional<Object> scan(std::string_view text);

// The text with the last member named `key` given `value` (JSON text), added at the end of
// the object when there is none; removed when `value` is empty.
std::string withMember(std::string_view text, const Object& object, const std::string& key,
                       const std::string& value);

} // namespace JsonMembers
