#pragma once
// The user's Claude API key, kept in the secret store only.

#include <QString>
#include <QStringView>

#include <optional>

class Secrets;

namespace APIKey {

inline constexpr const char* kAccount = "anthropic-api-key";
// The prefix of the vendor's secret API keys.
inline constexpr const char* kPrefix = "sk-ant-";

std::optional<QString> read(Secrets& secrets);
// Replaces a stored key; true when the new key was written.
bool save(Secrets& secrets, const QString& key);
bool remove(Secrets& secrets);
// The form of a key: the prefix, at least 21 characters, no white space or line breaks.
bool looksValid(QStringView text);

} // namespace APIKey
