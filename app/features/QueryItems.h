#pragma once
// Query items encoded as servers and URL schemes read them: everything but the unreserved
// characters escaped, so "+", "&", "=" and "#" inside a value stay part of it.

#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

namespace QueryItems {

using Items = std::vector<std::pair<QString, QString>>;

inline QUrl with(QUrl url, const Items& items) {
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += '&';
        query += QString::fromLatin1(QUrl::toPercentEncoding(name)) + '=' +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

} // namespace QueryItems
