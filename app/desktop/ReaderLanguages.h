#pragma once
// The languages the user reads, most preferred first, as language tags ("de-CH", "en"),
// taken from the locale as gettext reads it: LANGUAGE, then the messages locale (LC_ALL,
// else LC_MESSAGES, else LANG). The C and POSIX locales are English, and under them
// LANGUAGE is ignored, as gettext ignores it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ReaderLanguages {

using Environment = std::function<std::optional<std::string>(const char* name)>;

std::vector<std::string> fromLocale(const Environment& env);
// From this process's environment.
std::vector<std::string> current();
// One locale name ("de_CH.UTF-8@euro") as a tag ("de-CH"); none for an empty name.
std::optional<std::string> tag(const std::string& locale);

} // namespace ReaderLanguages
