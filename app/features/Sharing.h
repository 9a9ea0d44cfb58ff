#pragma once
// The share panel's services: "Email", through a mailto: link, when something on the
// desktop handles mailto: and the text fits in a link.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Opener;

namespace Sharing {

inline const QString email = QStringLiteral("Email");
// Longer links are refused by some mail programs and by command lines.
inline constexpr qsizetype kMaxLink = 32 * 1024;

// mailto:?body=<text>; none when the link would be too long.
std::optional<QUrl> mailURL(const QString& text);
QStringList services(Opener& opener, const QString& text);

} // namespace Sharing
