/*
 * Offers mail as a share service only when mailto: has a handler and the text fits in a link.
 */
#include "features/Sharing.h"

#include "desktop/Opener.h"
#include "features/QueryItems.h"

std::optional<QUrl> Sharing::mailURL(const QString& text) {
    const QUrl url = QueryItems::with(QUrl(QStringLiteral("mailto:")), {{QStringLiteral("body"), text}});
    // The encoded length counts: a single "ü" takes six characters, %C3%BC.
    if (!url.isValid() || url.toEncoded().size() > kMaxLink) return std::nullopt;
    return url;
}

QStringList Sharing::services(Opener& opener, const QString& text) {
    if (!opener.handles(QUrl(QStringLiteral("mailto:"))) || !mailURL(text)) return {};
    return {email};
}
