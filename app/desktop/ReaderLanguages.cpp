/*
 * Builds the preference list from variables read through a lookup function, which current() binds
 * to the process environment. Tags keep the order in which they are found, without duplicates.
 */
#include "desktop/ReaderLanguages.h"

#include <algorithm>
#include <cstdlib>

namespace ReaderLanguages {

namespace {

// The encoding is cut off first, so "C.UTF-8" counts as C too.
bool isPosix(const std::string& locale) {
    const std::string base = locale.substr(0, locale.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

} // namespace

std::optional<std::string> tag(const std::string& locale) {
    if (isPosix(locale)) return "en";
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty()) return std::nullopt;
    std::replace(base.begin(), base.end(), '_', '-');
    return base;
}

std::vector<std::string> fromLocale(const Environment& env) {
    const auto value = [&](const char* name) {
        auto v = env(name);
        // An empty variable counts as unset, so the next one is tried.
        return v && !v->empty() ? v : std::nullopt;
    };
    auto messages = value("LC_ALL");
    if (!messages) messages = value("LC_MESSAGES");
    if (!messages) messages = value("LANG");
    if (!messages || isPosix(*messages)) return {"en"};

    std::vector<std::string> out;
    const auto add = [&](const std::string& locale) {
        auto t = tag(locale);
        if (t && std::find(out.begin(), out.end(), *t) == out.end()) out.push_back(*t);
    };
    if (auto list = value("LANGUAGE")) {
        size_t from = 0;
        // After the last part, from lands one past the size and the loop ends: for "de:en", size
        // 5, it runs 0, 3, 6. Empty parts yield no tag.
        while (from <= list->size()) {
            const size_t colon = std::min(list->find(':', from), list->size());
            add(list->substr(from, colon - from));
            from = colon + 1;
        }
    }
    add(*messages);
    return out;
}

std::vector<std::string> current() {
    return fromLocale([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
}

} // namespace ReaderLanguages
