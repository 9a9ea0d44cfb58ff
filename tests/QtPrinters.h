#pragma once
// How a failed assertion shows the Qt values the tests compare: as their text, not as the
// bytes of the object. Every source of the Qt test targets includes it (brisel_pch in
// cmake/Precompiled.cmake), so that each instantiation of GoogleTest's printers sees the
// same overloads.

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeySequence>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVariant>

#include <cstdio>
#include <ostream>
#include <string_view>

namespace QtPrinters {

// Quoted, with the characters that would hide in a terminal escaped.
inline void quoted(std::string_view utf8, std::ostream* os) {
    *os << '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            *os << '\\' << c;
        else if (c == '\n')
            *os << "\\n";
        else if (c == '\t')
            *os << "\\t";
        else if (c == '\r')
            *os << "\\r";
        else if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            *os << hex;
        } else
            *os << c;
    }
    *os << '"';
}

// What QDebug writes for the value.
template <typename T> void debugged(const T& value, std::ostream* os) {
    QString out;
    QDebug(&out).nospace().noquote() << value;
    *os << out.toStdString();
}

} // namespace QtPrinters

inline void PrintTo(const QString& s, std::ostream* os) {
    QtPrinters::quoted(s.toStdString(), os);
}
inline void PrintTo(QStringView s, std::ostream* os) {
    QtPrinters::quoted(s.toString().toStdString(), os);
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    QtPrinters::quoted(std::string_view(bytes.constData(), size_t(bytes.size())), os);
}
inline void PrintTo(QChar c, std::ostream* os) {
    *os << '\'' << QString(c).toStdString() << "' (U+" << QString::number(c.unicode(), 16).toStdString()
        << ')';
}
inline void PrintTo(const QVariant& v, std::ostream* os) {
    QtPrinters::debugged(v, os);
}
inline void PrintTo(const QUrl& url, std::ostream* os) {
    QtPrinters::quoted(url.toString(QUrl::FullyEncoded).toStdString(), os);
}
inline void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString()
                        : std::string("(invalid date and time)"));
}
inline void PrintTo(const QKeySequence& keys, std::ostream* os) {
    QtPrinters::quoted(keys.toString(QKeySequence::PortableText).toStdString(), os);
}
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << (c.isValid() ? c.name(QColor::HexArgb).toStdString() : std::string("(invalid colour)"));
}
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
    QtPrinters::debugged(v, os);
}
inline void PrintTo(const QJsonObject& v, std::ostream* os) {
    *os << QJsonDocument(v).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonArray& v, std::ostream* os) {
    *os << QJsonDocument(v).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonDocument& v, std::ostream* os) {
    *os << v.toJson(QJsonDocument::Compact).toStdString();
}
// The geometry types as QDebug writes them: "QRect(1,2 30x40)".
#define BRISEL_PRINT_AS_DEBUG(Type)                                                                          \
    inline void PrintTo(const Type& v, std::ostream* os) {                                                   \
        QtPrinters::debugged(v, os);                                                                         \
    }
BRISEL_PRINT_AS_DEBUG(QPoint)
BRISEL_PRINT_AS_DEBUG(QPointF)
BRISEL_PRINT_AS_DEBUG(QSize)
BRISEL_PRINT_AS_DEBUG(QSizeF)
BRISEL_PRINT_AS_DEBUG(QRect)
BRISEL_PRINT_AS_DEBUG(QRectF)
#undef BRISEL_PRINT_AS_DEBUG
