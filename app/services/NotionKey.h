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

// The form of an integration token: the current or the older prefix, more than 20
// characters, no white space.
inline bool looksValid(QStringView text) {
    if (!text.startsWith(QLatin1String("ntn_")) && !text.startsWith(QLatin1String("secret_"))) return false;
    if (text.size() <= 20) return false;
    for (const QChar c : text)
        if (c.isSpace()) return false;
    return true;
}

} // namespace NotionKey
