#pragma once
// Files handed to another program (calendar events, contact cards): each a new file of its
// own in the private temporary folder, so a second one never overwrites the first before
// its viewer has read it. Our own older than an hour are removed as new ones are made.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

#include "text/Instant.h"

namespace HandedFiles {

inline constexpr std::chrono::hours kKeep{1};

// How a file is named after "brisel-": a random hexadecimal text, or the first 8 characters
// of a fresh UUID in upper case (calendar applications show that name).
enum class Name { random, uuidPrefix };
// The new file's path; none when it cannot be made or written whole.
std::optional<QString> write(const QString& suffix, const QByteArray& content, Instant now,
                             const QString& folder = {}, Name name = Name::random);
// Removes our files with these suffixes last changed before `now - kKeep`.
void prune(const QString& folder, Instant now);

} // namespace HandedFiles
