#pragma once
// The Notion integration token, kept in the secret store only.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "services/Secrets.h"

namespace NotionKey {

inline constexpr const char* kAccount = "notion-token";

inline QCoro::Task<std::optional<QString>> read(Secrets& secrets) {
    return secrets.read(QString::fromLatin1(kAccount));
}

// Whether a token is stored, without unlocking the keyring.
inline QCoro::Task<bool> has(Secrets& secrets) {
    return secrets.has(QString::fromLatin1(kAccount));
}

} // namespace NotionKey
