#pragma once
// The user's Claude API key, kept in the secret store only.

#include <QString>
#include <QStringView>

#include <optional>

#include <qcoro/qcorotask.h>

class Secrets;

namespace APIKey {

inline constexpr const char* kAccount = "anthropic-api-key";
// The prefix of the vendor's secret API keys.
inline constexpr const char* kPrefix = "sk-ant-";

// The store must outlive each call.
QCoro::Task<std::optional<QString>> read(Secrets& secrets);
// Replaces a stored key; true when the new key was written.
QCoro::Task<bool> save(Secrets& secrets, QString key);
QCoro::Task<bool> remove(Secrets& secrets);
// Whether a key is stored, without unlocking the keyring.
QCoro::Task<bool> has(Secrets& secrets);
// The form of a key: the prefix, at least 21 characters, no white space or line breaks.
bool looksValid(QStringView text);

} // namespace APIKey
