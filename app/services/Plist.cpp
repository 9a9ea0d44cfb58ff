/*
 * Turns a tree of Plist values into an XML property list and back. Writer walks the tree by
 * recursion and sends it to a device: a byte buffer when the text is wanted, a Counter when only
 * its length is. Reader pulls tokens from Qt's stream parser and builds the tree, with the
 * parser's current token as the state its methods hand on to one another. Both count depth from 1
 * at the root and keep the first error they meet, and no partial result is returned with it.
 */
#include "services/Plist.h"

#include <QBuffer>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// It has no internal subset in brackets, so Reader::prolog() accepts what Writer puts out.
constexpr auto kDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// XML 1.0 holds no control characters but tab and line ends, and no lone surrogates. A
// carriage return would come back as a line feed, so it is refused too.
bool xmlHolds(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A valid pair is stepped over whole: D83D DE00 passes, while D83D alone falls into the
        // gap between D7FF and E000 below and is refused.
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

// Counts what is written to it and keeps nothing.
class Counter : public QIODevice {
  public:
    // A QIODevice refuses writes until it is open, so it opens itself.
    Counter() { open(QIODevice::WriteOnly); }
    qint64 count = 0;

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override {
        count += n;
        return n;
    }
};

class Writer {
  public:
    explicit Writer(QIODevice* out) : xml_(out) {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(-1); // one tab per level, as other writers do
    }

    // Returns the error, empty on success. Writing goes on to the closing tags even after a
    // failure, so the output counts only when the result is empty.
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
        // After a failure the container loops still run, but each further value returns here at
        // once.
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
                    // The shortest form that reads back to the same double: 0.1 stays 0.1. A whole
                    // number such as 2.0 comes out as 2, and only the element name keeps it a
                    // double.
                    xml_.writeTextElement(QStringLiteral("real"),
                                          QString::number(x, 'g', QLocale::FloatingPointShortest));
                } else if constexpr (std::is_same_v<T, QString>) {
                    text(QStringLiteral("string"), x);
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    // In pieces, so a large value is not held again as one Base64 text.
                    xml_.writeStartElement(QStringLiteral("data"));
                    // A multiple of 3, so a full piece of 12288 bytes becomes 16384 characters
                    // without padding and the pieces join into one valid Base64 text. With 12289
                    // bytes, the second piece is one byte and alone ends in padding.
                    constexpr qsizetype piece = 3 << 12;
                    qsizetype at = 0;
                    do // at least once: an empty value is written <data></data>, not <data/>
                        xml_.writeCharacters(QString::fromLatin1(x.mid(at, piece).toBase64()));
                    while ((at += piece) < x.size());
                    xml_.writeEndElement();
                } else if constexpr (std::is_same_v<T, Plist::Oversized>) {
                    // Only the size of such a value is known, so writing anything in its place
                    // would lose data unnoticed.
                    fail(QStringLiteral("a value was too large to be read"));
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

// Recursive reader over the parser's tokens. A method that reads an element starts with its start
// tag current and, on success, leaves its end tag current; the caller then moves on with next().
// On failure fail() and none() record why, and failed() makes the result of it.
class Reader {
  public:
    // Read through a device, so the parser decodes the bytes a piece at a time instead of
    // holding the whole text in UTF-16 beside them.
    Reader(const QByteArray& bytes, Plist::Bounds bounds) : bounds_(bounds) {
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        xml_.setDevice(&buffer_);
    }
    // Here buffer_ stays unused; the device belongs to the caller and must outlive the reader.
    Reader(QIODevice& device, Plist::Bounds bounds) : xml_(&device), bounds_(bounds) {}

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
        if (!next()) return failed();
        // value() has used up its own end tag, so an end tag here is that of the plist element,
        // and a start tag is a second value.
        if (!xml_.isEndElement())
            return failed(QStringLiteral("the plist element holds more than one value"));
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndDocument()) break;
            // A parse error gives an invalid token, which is not ignorable either, so it is
            // reported in these words too.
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
                // The bracket test also catches subsets that declare neither entities nor
                // notations, even an empty one. A document type with just a public and a system
                // identifier passes.
                if (!xml_.entityDeclarations().isEmpty() || !xml_.notationDeclarations().isEmpty() ||
                    xml_.text().contains(QLatin1Char('[')))
                    return fail(QStringLiteral("the document type declares entities of its own"));
                continue;
            }
            // On a parse error nothing is recorded here: the loop ends, and failed() takes the
            // parser's own message.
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

    // The text of the current element, which holds nothing else; each piece of it is handed
    // to `take`.
    template <typename Take> bool content(Take&& take) {
        // The text may come in several pieces, split by comments or CDATA sections; comments are
        // passed over, so ab, a comment and cd give abcd. As child elements are refused, the first
        // end tag is the element's own.
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.hasError()) return false;
            if (xml_.isEndElement()) return true;
            if (xml_.isCharacters()) {
                take(xml_.text());
            } else if (xml_.isStartElement()) {
                return fail(QStringLiteral("an element inside a text"));
            } else if (xml_.isEntityReference()) {
                // Undeclared: there is nothing it could stand for.
                return fail(QStringLiteral("an entity that is not declared"));
            }
        }
        return false;
    }

    // The whole text, or its size only once it is past `most` characters.
    std::optional<std::variant<QString, Plist::Oversized>> content(qsizetype most) {
        QString t;
        qint64 size = 0;
        if (!content([&](QStringView piece) {
                // Counts on past the bound, so the size is exact and the end tag is reached. With
                // a bound of 5 and pieces of 4 and 3, the first is kept, the second frees it, and
                // the result is Oversized with size 7. Characters are UTF-16 units.
                size += piece.size();
                if (size <= most)
                    t += piece;
                else
                    t = QString();
            }))
            return std::nullopt;
        if (size > most) return Plist::Oversized{size};
        return t;
    }
    std::optional<QString> content() {
        // The get below needs the text, not a size. A UTF-8 document within kMaxBytes meets that,
        // since each UTF-16 unit takes at least one byte of it.
        auto t = content(Plist::kMaxBytes);
        if (!t) return std::nullopt;
        return std::get<QString>(std::move(*t));
    }

    // Base64 decoded a piece at a time (other writers wrap it in lines and indent it), so
    // only the value is held, never its text twice; past the bound, only its size.
    std::optional<Plist::Value> data() {
        // quad gathers up to 4096 characters with blanks already dropped. That is a multiple of 4,
        // so a full piece decodes by itself, to 3072 bytes.
        QByteArray out, quad;
        bool broken = false;
        qint64 size = 0;
        const auto flush = [&](bool last) {
            if (quad.isEmpty()) return;
            auto decoded = QByteArray::fromBase64Encoding(quad, QByteArray::AbortOnBase64DecodingErrors);
            // Padding at the end of a piece that has more after it would mean two Base64 texts run
            // together.
            if (!decoded || (!last && quad.endsWith('=')))
                broken = true;
            else if ((size += decoded.decoded.size()) <= bounds_.data)
                out += decoded.decoded;
            else
                out = QByteArray();
            quad.clear();
        };
        if (!content([&](QStringView piece) {
                for (const QChar c : piece) {
                    if (broken) return;
                    const char16_t u = c.unicode();
                    if (u == ' ' || u == '\t' || u == '\n' || u == '\r') continue;
                    // The cast to char below would cut such a character to its low byte: U+0141
                    // would pass as the letter A.
                    if (u > 0x7f) {
                        broken = true;
                        return;
                    }
                    // A full piece is decoded once more follows: only the last may end in padding.
                    if (quad.size() == 4096) flush(false);
                    quad += char(u);
                }
            }))
            return std::nullopt;
        flush(true);
        if (broken) return none(QStringLiteral("a data element is not Base64"));
        if (size > bounds_.data) return Plist::Value(Plist::Oversized{size});
        return Plist::Value(std::move(out));
    }

    // The value whose start element is the current token; its end element is current after.
    std::optional<Plist::Value> value(int depth) {
        // Counts containers as well as what they hold, over the whole document: an array of three
        // integers makes four. Keys are not counted, but the value of a key that is left out is.
        if (++values_ > Plist::kMaxValues)
            return none(QStringLiteral("the file holds more than %1 values").arg(Plist::kMaxValues));
        // This also bounds the recursion, and with it the stack a hostile nesting could use.
        if (depth > Plist::kMaxDepth)
            return none(QStringLiteral("the values nest deeper than %1").arg(Plist::kMaxDepth));
        const QString name = xml_.name().toString();
        if (name == QStringLiteral("true") || name == QStringLiteral("false")) {
            const auto t = content();
            if (!t) return std::nullopt;
            // content() has to run even though no text is expected, as it moves the parser to the
            // end tag. Blanks inside the element are accepted.
            if (!t->trimmed().isEmpty()) return none(QStringLiteral("a truth value holds text"));
            return Plist::Value(name == QStringLiteral("true"));
        }
        if (name == QStringLiteral("integer")) {
            const auto t = content();
            if (!t) return std::nullopt;
            bool ok = false;
            // Decimal only, and a number outside 64 bits is refused rather than clipped:
            // 9223372036854775807 reads, one more does not.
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
            // Unlike numbers, the text is not trimmed: blanks belong to the value.
            auto t = content(bounds_.text);
            if (!t) return std::nullopt;
            return std::visit([](auto&& v) { return Plist::Value(std::move(v)); }, std::move(*t));
        }
        if (name == QStringLiteral("data")) return data();
        if (name == QStringLiteral("array")) {
            Plist::Array a;
            for (;;) {
                if (!next()) return std::nullopt;
                // Each element's value() has passed its own end tag, so this one closes the array.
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
                auto key = content(Plist::kMaxKey);
                if (!key) return std::nullopt;
                if (!next()) return std::nullopt;
                if (!xml_.isStartElement()) return none(QStringLiteral("a dictionary key has no value"));
                auto e = value(depth + 1);
                if (!e) return std::nullopt;
                // Tested only after the value has been read, so the parser stands behind the whole
                // entry when it is dropped. Errors inside that value still fail the document.
                const auto* k = std::get_if<QString>(&*key);
                if (!k) continue;
                // emplace() does not overwrite, so a repeated key shows up here and is refused
                // instead of one value silently winning.
                if (!d.emplace(*k, std::move(*e)).second)
                    return none(QStringLiteral("a dictionary holds a key twice"));
            }
        }
        return none(QStringLiteral("an element of unknown kind: %1").arg(name));
    }

    bool fail(const QString& why) {
        // The first reason stands; a later, more general one from a caller does not replace it.
        if (error_.isEmpty()) error_ = why;
        return false;
    }
    std::optional<Plist::Value> none(const QString& why) {
        fail(why);
        return std::nullopt;
    }
    Plist::Read failed(const QString& why = {}) {
        if (!why.isEmpty()) fail(why);
        // A reason recorded by the reader goes before the parser's. Without either, or when the
        // parser ran out of input, the file was cut short.
        if (error_.isEmpty())
            error_ = xml_.hasError() && xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError
                         ? xml_.errorString()
                         : QStringLiteral("the file ends before </plist>");
        // The parser's messages may quote the document: kept to one short line.
        return Plist::Read{
            std::nullopt,
            QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(error_.simplified().left(200))};
    }

    // Declared before xml_, so that it is destroyed after the parser that reads from it.
    QBuffer buffer_;
    QXmlStreamReader xml_;
    Plist::Bounds bounds_;
    qsizetype values_ = 0;
    QString error_;
};

} // namespace

Plist::Written Plist::write(const Value& root) {
    Written out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    Writer w(&buffer);
    out.error = w.document(root);
    // What was written up to the failure is dropped, so bytes and an error never come together.
    if (!out.error.isEmpty()) out.bytes.clear();
    return out;
}

// Runs the same Writer as write(), so the two cannot drift apart. It takes the time of a full
// write, but not the memory for the text.
std::optional<qint64> Plist::writtenSize(const Value& root) {
    Counter counter;
    Writer w(&counter);
    if (!w.document(root).isEmpty()) return std::nullopt;
    return counter.count;
}

Plist::Read Plist::read(const QByteArray& bytes, Bounds bounds) {
    // Checked before any parsing. A file of exactly 16777216 bytes still passes.
    if (bytes.size() > kMaxBytes)
        return Read{std::nullopt, QStringLiteral("the file is larger than %1 MiB").arg(kMaxBytes >> 20)};
    if (bytes.startsWith("bplist"))
        return Read{std::nullopt, QStringLiteral("the file is a binary property list, not XML")};
    return Reader(bytes, bounds).document();
}

Plist::Read Plist::read(QIODevice& device, Bounds bounds) {
    // peek() leaves the bytes in the device, so the parser still gets the document from its first
    // byte.
    if (device.peek(6) == "bplist")
        return Read{std::nullopt, QStringLiteral("the file is a binary property list, not XML")};
    return Reader(device, bounds).document();
}
