#pragma once
// XML property lists, the file form settings travel in between machines and platforms:
// the standard declaration and document type, dictionaries with their keys sorted, and a
// reader that takes files the way other writers make them (tabs, wrapped Base64, comments)
// but refuses anything that could make it work without bound: files over kMaxBytes, nesting
// deeper than kMaxDepth, a document type with declarations of its own (no entities are
// ever expanded), binary lists, numbers that are not finite.

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace Plist {

struct Value;
using Array = std::vector<Value>;
using Dict = std::map<QString, Value>; // sorted by key, as written

struct Value {
    std::variant<bool, qint64, double, QString, QByteArray, Array, Dict> value;

    Value() : value(false) {}
    Value(bool v) : value(v) {}
    Value(int v) : value(qint64(v)) {}
    Value(qint64 v) : value(v) {}
    Value(double v) : value(v) {}
    Value(const char* v) : value(QString::fromUtf8(v)) {}
    Value(QString v) : value(std::move(v)) {}
    Value(QByteArray v) : value(std::move(v)) {}
    Value(Array v) : value(std::move(v)) {}
    Value(Dict v) : value(std::move(v)) {}

    bool operator==(const Value&) const = default;
};

inline constexpr qsizetype kMaxBytes = 16 << 20;
inline constexpr int kMaxDepth = 32;

// The document, or why it cannot be written (a number that is not finite, text that XML
// cannot hold, nesting past kMaxDepth).
struct Written {
    QByteArray bytes;
    QString error; // empty on success
};
Written write(const Value& root);

// The root value, or why the bytes are no property list we read.
struct Read {
    std::optional<Value> value;
    QString error;
};
Read read(const QByteArray& bytes);

} // namespace Plist
