#pragma once
// The Notion integration token, kept in the secret store only.

#include <QString>

#include <optional>

#include "services/Secrets.h"

namespace NotionKey {

inline constexpr const char* kAccount = "notion-token";

inline std::optional<QString> read(Secrets& secrets) {
    return secrets.read(QString::fromLatin1(kAccount));
}

} // namespace NotionKey
