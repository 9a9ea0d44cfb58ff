/*
 * Finds an item's data by type; the first matching entry wins.
 */
#include "desktop/Pasteboard.h"

std::optional<QByteArray> PasteItem::data(const QString& type) const {
    for (const auto& [t, d] : entries)
        if (t == type) return d;
    return std::nullopt;
}
