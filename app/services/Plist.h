#pragma once
// XML property lists, the file form settings travel in between machines and platforms:
// the standard declaration and document type, dictionaries with their keys sorted, and a
// reader that takes files the way other writers make them (tabs, wrapped Base64, comments)
// but refuses anything that could make it work without bound: files over kMaxBytes, nesting
// deeper than kMaxDepth or with more than kMaxValues values, a document type with
// declarations of its own (no entities are ever expanded), binary lists, numbers that are
// not finite. Texts and data past the caller's bounds are not kept, only their size.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace Plist {

struct Value;
using Array = std::vector<Value>;
using Dict = std::map<QString, Value>; // sorted by key, as written

// A string or data element longer than the reader was asked to keep: its size in
// characters (string) or bytes (data). It cannot be written.
struct Oversized {
    qint64 size = 0;
    bool operator==(const Oversized&) const = default;
};

struct Value {
    std::variant<bool, qint64, double, QString, QByteArray, Array, Dict, Oversized> value;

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
    Value(Oversized v) : value(v) {}

    bool operator==(const Value&) const = default;
};

inline constexpr qsizetype kMaxBytes = 16 << 20;
inline constexpr int kMaxDepth = 32;
inline constexpr qsizetype kMaxValues = 100'000;
// No key we read is longer: an entry with a longer key is left out.
inline constexpr qsizetype kMaxKey = 1024;

// The document, or why it cannot be written (a number that is not finite, text that XML
// cannot hold, nesting past kMaxDepth).
struct Written {
    QByteArray bytes;
    QString error; // empty on success
};
Written write(const Value& root);
// The size write() would give, without making the document; nothing when it cannot be written.
std::optional<qint64> writtenSize(const Value& root);

// The root value, or why the bytes are no property list we read.
struct Read {
    std::optional<Value> value;
    QString error;
};
// The most a string may hold (in characters) and a data element (in bytes, decoded) for
// their value to be kept; a longer one is Oversized.
struct Bounds {
    qsizetype text = kMaxBytes;
    qsizetype data = kMaxBytes;
};
Read read(const QByteArray& bytes, Bounds bounds = {});
// The same from a device read a piece at a time, so the bytes are never held whole; the
// caller bounds what the device gives.
Read read(QIODevice& device, Bounds bounds = {});

} // namespace Plist
