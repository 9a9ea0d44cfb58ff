#include "services/Plist.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

constexpr auto kDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// XML 1.0 holds no control characters but tab and line ends, and no lone surrogates. A
// carriage return would come back as a line feed, so it is refused too.
bool xmlHolds(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool ok = c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!ok) return false;
    }
    return true;
}

class Writer {
  public:
    explicit Writer(QByteArray* out) : xml_(out) {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(-1); // one tab per level, as other writers do
    }

    QString document(const Plist::Value& root) {
        xml_.writeStartDocument();
        xml_.writeDTD(QString::fromLatin1(kDoctype));
        xml_.writeStartElement(QStringLiteral("plist"));
        xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        value(root, 1);
        xml_.writeEndElement();
        xml_.writeEndDocument();
        return error_;
    }

  private:
    void text(const QString& element, const QString& content) {
        if (!xmlHolds(content)) fail(QStringLiteral("a text holds a character XML cannot carry"));
        xml_.writeTextElement(element, content);
    }

    void value(const Plist::Value& v, int depth) {
        if (!error_.isEmpty()) return;
        if (depth > Plist::kMaxDepth) return fail(QStringLiteral("the values nest too deeply"));
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>) {
                    xml_.writeEmptyElement(x ? QStringLiteral("true") : QStringLiteral("false"));
                } else if constexpr (std::is_same_v<T, qint64>) {
                    xml_.writeTextElement(QStringLiteral("integer"), QString::number(x));
                } else if constexpr (std::is_same_v<T, double>) {
                    if (!std::isfinite(x)) return fail(QStringLiteral("a number is not finite"));
                    xml_.writeTextElement(QStringLiteral("real"),
                                          QString::number(x, 'g', QLocale::FloatingPointShortest));
                } else if constexpr (std::is_same_v<T, QString>) {
                    text(QStringLiteral("string"), x);
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    xml_.writeTextElement(QStringLiteral("data"), QString::fromLatin1(x.toBase64()));
                } else if constexpr (std::is_same_v<T, Plist::Array>) {
                    if (x.empty()) return xml_.writeEmptyElement(QStringLiteral("array"));
                    xml_.writeStartElement(QStringLiteral("array"));
                    for (const auto& e : x)
                        value(e, depth + 1);
                    xml_.writeEndElement();
                } else {
                    if (x.empty()) return xml_.writeEmptyElement(QStringLiteral("dict"));
                    xml_.writeStartElement(QStringLiteral("dict"));
                    for (const auto& [k, e] : x) {
                        text(QStringLiteral("key"), k);
                        value(e, depth + 1);
                    }
                    xml_.writeEndElement();
                }
            },
            v.value);
    }

    void fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
    }

    QXmlStreamWriter xml_;
    QString error_;
};

class Reader {
  public:
    explicit Reader(const QByteArray& bytes) : xml_(bytes) {}

    Plist::Read document() {
        Plist::Read out;
        if (!prolog()) return failed();
        if (xml_.name() != QStringLiteral("plist"))
            return failed(QStringLiteral("the root is not a plist element"));
        if (!next()) return failed();
        if (!xml_.isStartElement()) return failed(QStringLiteral("the plist element holds no value"));
        auto root = value(1);
        if (!root) return failed();
        // Nothing but the plist's end, comments and blanks may follow.
        if (!next() || !xml_.isEndElement())
            return failed(QStringLiteral("the plist element holds more than one value"));
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndDocument()) break;
            if (!ignorable()) return failed(QStringLiteral("something follows the plist element"));
        }
        if (xml_.hasError()) return failed();
        out.value = std::move(*root);
        return out;
    }

  private:
    // Up to the root element: the declaration, a document type without declarations of its
    // own, comments and blanks.
    bool prolog() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement()) return true;
            if (xml_.isStartDocument() || ignorable()) continue;
            if (xml_.tokenType() == QXmlStreamReader::DTD) {
                if (!xml_.entityDeclarations().isEmpty() || !xml_.notationDeclarations().isEmpty() ||
                    xml_.text().contains(QLatin1Char('[')))
                    return fail(QStringLiteral("the document type declares entities of its own"));
                continue;
            }
            if (!xml_.hasError()) return fail(QStringLiteral("unexpected content before the plist element"));
        }
        return false;
    }

    bool ignorable() const {
        return xml_.isComment() || xml_.isProcessingInstruction() ||
               (xml_.isCharacters() && xml_.isWhitespace());
    }

    // The next token that is not a comment or blank text.
    bool next() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.hasError()) return false;
            if (!ignorable()) {
                if (xml_.isCharacters()) return fail(QStringLiteral("text where a value belongs"));
                return true;
            }
        }
        return false;
    }

    // The text of the current element, which holds nothing else.
    std::optional<QString> content() {
        QString t;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.hasError()) return std::nullopt;
            if (xml_.isEndElement()) return t;
            if (xml_.isCharacters()) {
                t += xml_.text();
            } else if (xml_.isStartElement()) {
                fail(QStringLiteral("an element inside a text"));
                return std::nullopt;
            } else if (xml_.isEntityReference()) {
                // Undeclared: there is nothing it could stand for.
                fail(QStringLiteral("an entity that is not declared"));
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The value whose start element is the current token; its end element is current after.
    std::optional<Plist::Value> value(int depth) {
        if (depth > Plist::kMaxDepth)
            return none(QStringLiteral("the values nest deeper than %1").arg(Plist::kMaxDepth));
        const QString name = xml_.name().toString();
        if (name == QStringLiteral("true") || name == QStringLiteral("false")) {
            const auto t = content();
            if (!t) return std::nullopt;
            if (!t->trimmed().isEmpty()) return none(QStringLiteral("a truth value holds text"));
            return Plist::Value(name == QStringLiteral("true"));
        }
        if (name == QStringLiteral("integer")) {
            const auto t = content();
            if (!t) return std::nullopt;
            bool ok = false;
            const qint64 n = t->trimmed().toLongLong(&ok, 10);
            if (!ok) return none(QStringLiteral("an integer does not read"));
            return Plist::Value(n);
        }
        if (name == QStringLiteral("real")) {
            const auto t = content();
            if (!t) return std::nullopt;
            bool ok = false;
            const double d = t->trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(d)) return none(QStringLiteral("a real number is not a finite number"));
            return Plist::Value(d);
        }
        if (name == QStringLiteral("string")) {
            auto t = content();
            if (!t) return std::nullopt;
            return Plist::Value(std::move(*t));
        }
        if (name == QStringLiteral("data")) {
            const auto t = content();
            if (!t) return std::nullopt;
            // Other writers wrap the Base64 in lines and indent it.
            QByteArray b64 = t->toLatin1();
            b64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return none(QStringLiteral("a data element is not Base64"));
            return Plist::Value(std::move(*decoded));
        }
        if (name == QStringLiteral("array")) {
            Plist::Array a;
            for (;;) {
                if (!next()) return std::nullopt;
                if (xml_.isEndElement()) return Plist::Value(std::move(a));
                auto e = value(depth + 1);
                if (!e) return std::nullopt;
                a.push_back(std::move(*e));
            }
        }
        if (name == QStringLiteral("dict")) {
            Plist::Dict d;
            for (;;) {
                if (!next()) return std::nullopt;
                if (xml_.isEndElement()) return Plist::Value(std::move(d));
                if (xml_.name() != QStringLiteral("key"))
                    return none(QStringLiteral("a dictionary value has no key"));
                auto key = content();
                if (!key) return std::nullopt;
                if (!next()) return std::nullopt;
                if (!xml_.isStartElement()) return none(QStringLiteral("a dictionary key has no value"));
                auto e = value(depth + 1);
                if (!e) return std::nullopt;
                if (!d.emplace(std::move(*key), std::move(*e)).second)
                    return none(QStringLiteral("a dictionary holds a key twice"));
            }
        }
        return none(QStringLiteral("an element of unknown kind: %1").arg(name));
    }

    bool fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
        return false;
    }
    std::optional<Plist::Value> none(const QString& why) {
        fail(why);
        return std::nullopt;
    }
    Plist::Read failed(const QString& why = {}) {
        if (!why.isEmpty()) fail(why);
        if (error_.isEmpty())
            error_ = xml_.hasError() ? xml_.errorString() : QStringLiteral("the document ends too early");
        // The parser's messages may quote the document: kept to one short line.
        return Plist::Read{
            std::nullopt,
            QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(error_.simplified().left(200))};
    }

    QXmlStreamReader xml_;
    QString error_;
};

} // namespace

Plist::Written Plist::write(const Value& root) {
    Written out;
    Writer w(&out.bytes);
    out.error = w.document(root);
    if (!out.error.isEmpty()) out.bytes.clear();
    return out;
}

Plist::Read Plist::read(const QByteArray& bytes) {
    if (bytes.size() > kMaxBytes)
        return Read{std::nullopt, QStringLiteral("the file is larger than %1 MiB").arg(kMaxBytes >> 20)};
    if (bytes.startsWith("bplist"))
        return Read{std::nullopt, QStringLiteral("the file is a binary property list, not XML")};
    return Reader(bytes).document();
}
