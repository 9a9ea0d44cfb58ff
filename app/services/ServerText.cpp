#include "services/ServerText.h"

#include <QSet>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/uspoof.h>

namespace {

bool dropped(QChar c) {
    const QChar::Category kind = c.category();
    return kind == QChar::Other_Control || kind == QChar::Other_Format;
}

int hexDigit(char32_t u) {
    if (u >= '0' && u <= '9') return int(u - '0');
    if (u >= 'a' && u <= 'f') return int(u - 'a' + 10);
    if (u >= 'A' && u <= 'F') return int(u - 'A' + 10);
    return -1;
}

// One character of the text being searched, and the units of the original text it came
// from ([from, to)): escapes read as what they stand for cover all of theirs.
struct Unit {
    char32_t c;
    qint32 from, to;
};

std::vector<Unit> unitsOf(QStringView text) {
    std::vector<Unit> out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back({QChar::surrogateToUcs4(c, text[i + 1]), qint32(i), qint32(i + 2)});
            ++i;
        } else {
            out.push_back({c.unicode(), qint32(i), qint32(i + 1)});
        }
    }
    return out;
}

// The character an escape at `i` stands for, and how many units it takes: "\u0073",
// "\U00000073", "\x73", "\\" (and "\/", "\""), "%73", "&#115;", "&#x73;" (also without
// the ";", with leading zeros) and "&amp;". A server that quotes what it was sent in JSON,
// a URL or a page writes the credential that way, and one that quotes its own quote twice.
std::optional<std::pair<char32_t, size_t>> unescaped(const std::vector<Unit>& u, size_t i) {
    const auto at = [&](size_t k) -> char32_t { return k < u.size() ? u[k].c : 0; };
    const auto hex = [&](size_t from, size_t digits) -> qint64 {
        qint64 value = 0;
        for (size_t k = from; k < from + digits; ++k) {
            const int d = hexDigit(at(k));
            if (d < 0) return -1;
            value = value * 16 + d;
        }
        return value;
    };
    const char32_t c = at(i);
    if (c == '\\') {
        const char32_t next = at(i + 1);
        if (next == 'u')
            if (const qint64 v = hex(i + 2, 4); v >= 0) return std::pair{char32_t(v), size_t(6)};
        if (next == 'U')
            if (const qint64 v = hex(i + 2, 8); v >= 0 && v <= 0x10FFFF)
                return std::pair{char32_t(v), size_t(10)};
        if (next == 'x')
            if (const qint64 v = hex(i + 2, 2); v >= 0) return std::pair{char32_t(v), size_t(4)};
        if (next == '\\' || next == '/' || next == '"') return std::pair{next, size_t(2)};
    }
    if (c == '%')
        if (const qint64 v = hex(i + 1, 2); v >= 0 && v < 0x80) return std::pair{char32_t(v), size_t(3)};
    if (c == '&' && at(i + 1) == 'a' && at(i + 2) == 'm' && at(i + 3) == 'p' && at(i + 4) == ';')
        return std::pair{char32_t('&'), size_t(5)};
    if (c == '&' && at(i + 1) == '#') {
        const bool isHex = at(i + 2) == 'x' || at(i + 2) == 'X';
        size_t k = i + (isHex ? 3 : 2);
        const size_t first = k;
        qint64 value = 0;
        // Leading zeros as many as come; the value stops growing past the last character.
        for (; k < u.size() && k - first < 32; ++k) {
            const int d = isHex ? hexDigit(at(k)) : (at(k) >= '0' && at(k) <= '9' ? int(at(k) - '0') : -1);
            if (d < 0) break;
            value = std::min<qint64>(value * (isHex ? 16 : 10) + d, 0x110000);
        }
        if (k > first && value <= 0x10FFFF) {
            if (at(k) == ';') ++k;
            return std::pair{char32_t(value), k - i};
        }
    }
    return std::nullopt;
}

// Reads every escape once; false when there was none.
bool unescapeOnce(std::vector<Unit>& units) {
    bool any = false;
    std::vector<Unit> out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        if (const auto escape = unescaped(units, i)) {
            out.push_back({escape->first, units[i].from, units[i + escape->second - 1].to});
            i += escape->second;
            any = true;
        } else {
            out.push_back(units[i++]);
        }
    }
    if (any) units = std::move(out);
    return any;
}

// Look-alikes as one: compatibility forms (full-width, mathematical bold) as their letters,
// then ICU's confusable skeleton (a Cyrillic letter that looks Latin gives the Latin one),
// case-folded; the Latin letters and digits that the skeleton or the case makes one (I, i,
// l, 1; O, o, 0) are one character, and only letters and digits are kept, so no run of
// other characters between them hides anything.
class Folder {
  public:
    Folder() {
        UErrorCode status = U_ZERO_ERROR;
        checker_ = uspoof_open(&status);
        if (U_FAILURE(status)) checker_ = nullptr;
        char32_t rep[0x80];
        for (char32_t c = 0; c < 0x80; ++c)
            rep[c] = c;
        const auto find = [&](char32_t c) {
            while (rep[c] != c)
                c = rep[c];
            return c;
        };
        const auto join = [&](char32_t a, char32_t b) {
            a = find(a), b = find(b);
            if (a != b) rep[std::max(a, b)] = std::min(a, b);
        };
        for (char32_t c = 0; c < 0x80; ++c) {
            if (!QChar::isLetterOrNumber(c)) continue;
            join(c, QChar::toCaseFolded(c));
            const QString like = skeleton(QString(QChar(char16_t(c))));
            if (like.size() == 1 && like[0].unicode() < 0x80 && like[0].isLetterOrNumber())
                join(c, like[0].unicode());
        }
        for (char32_t c = 0; c < 0x80; ++c)
            same_[c] = find(c);
        for (char32_t c = 0; c < 0x80; ++c)
            ascii_[c] = compute(c);
    }
    ~Folder() {
        if (checker_) uspoof_close(checker_);
    }

    QString fold(char32_t c) const {
        if (c < 0x80) return ascii_[c];
        {
            const std::lock_guard hold(lock_);
            if (const auto it = cache_.find(c); it != cache_.end()) return it->second;
        }
        QString folded = compute(c);
        const std::lock_guard hold(lock_);
        if (cache_.size() < 65536) cache_.emplace(c, folded);
        return folded;
    }

  private:
    QString skeleton(const QString& s) const {
        if (!checker_) return s;
        UErrorCode status = U_ZERO_ERROR;
        char16_t out[64];
        const int32_t n = uspoof_getSkeleton(checker_, 0, reinterpret_cast<const UChar*>(s.utf16()),
                                             int32_t(s.size()), reinterpret_cast<UChar*>(out), 64, &status);
        if (U_FAILURE(status)) return s;
        return QString(reinterpret_cast<const QChar*>(out), n);
    }
    QString compute(char32_t c) const {
        const QString plain = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
        QString out;
        for (char32_t k : skeleton(skeleton(plain).toCaseFolded()).toCaseFolded().toUcs4()) {
            if (!QChar::isLetterOrNumber(k)) continue;
            if (k < 0x80) k = same_[k];
            out += QString::fromUcs4(&k, 1);
        }
        return out;
    }

    USpoofChecker* checker_ = nullptr;
    char32_t same_[0x80] = {};
    QString ascii_[0x80];
    mutable std::mutex lock_;
    mutable std::unordered_map<char32_t, QString> cache_;
};

const Folder& folder() {
    static const Folder f;
    return f;
}

// What the search compares, and for each of its characters the units of the text it came
// from: every encoding read until nothing changes, then folded.
QString searchedForm(QStringView text, std::vector<std::pair<qint32, qint32>>* at) {
    std::vector<Unit> units = unitsOf(text);
    // Each round shortens the text: a bound only against a pathological one.
    for (int round = 0; round < 32 && unescapeOnce(units); ++round) {
    }
    QString out;
    out.reserve(qsizetype(units.size()));
    if (at) at->reserve(units.size());
    for (const Unit& u : units) {
        const QString f = folder().fold(u.c);
        out += f;
        if (at)
            for (qsizetype k = 0; k < f.size(); ++k)
                at->emplace_back(u.from, u.to);
    }
    return out;
}

// The text with every echo of the secret replaced. Any eight letters and digits in a row of
// the secret count as an echo, so a secret shown in part (cut at either end, or its middle)
// shows none of its runs. Base64, hexadecimal and reversed forms are not looked for.
QString hidden(QStringView text, QStringView secret) {
    const QString needle = searchedForm(secret, nullptr);
    if (needle.isEmpty()) return text.toString();
    std::vector<std::pair<qint32, qint32>> at;
    const QString folded = searchedForm(text, &at);
    const qsizetype window = std::min<qsizetype>(needle.size(), 8);
    QSet<QStringView> runs;
    for (qsizetype i = 0; i + window <= needle.size(); ++i)
        runs.insert(QStringView(needle).mid(i, window));

    std::vector<bool> covered(size_t(text.size()), false);
    for (qsizetype i = 0; i + window <= folded.size(); ++i)
        if (runs.contains(QStringView(folded).mid(i, window)))
            std::fill(covered.begin() + at[size_t(i)].first,
                      covered.begin() + at[size_t(i + window - 1)].second, true);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!covered[size_t(i)]) {
            out += text[i];
        } else if (i == 0 || !covered[size_t(i - 1)]) {
            out += QStringLiteral("[hidden]");
        }
    }
    return out;
}

} // namespace

bool ServerText::acts(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString ServerText::escape(QChar c) {
    return QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

QString ServerText::visible(QStringView text, bool lines) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (acts(c) && !(lines && (c == QLatin1Char('\n') || c == QLatin1Char('\t'))))
            out += escape(c);
        else
            out += c;
    }
    return out;
}

QString ServerText::revealed(QStringView text, bool lines) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(u) == QChar::Other_Format)
                out += QStringLiteral("\\U") +
                       QStringLiteral("%1").arg(uint(u), 8, 16, QLatin1Char('0')).toUpper();
            else
                out += text.mid(i, 2);
            ++i;
            continue;
        }
        const QChar::Category kind = c.category();
        const bool kept = lines && (c == QLatin1Char('\n') || c == QLatin1Char('\t'));
        if (!kept && (acts(c) || kind == QChar::Other_Format || kind == QChar::Separator_Line ||
                      kind == QChar::Separator_Paragraph || c.isSurrogate()))
            out += escape(c);
        else
            out += c;
    }
    return out;
}

QString ServerText::shown(QStringView text, QStringView secret, qsizetype most) {
    // The secret is hidden in the whole text before anything is cut or collapsed: an echo
    // that starts just before the cut, or is padded there with white space, never shows a
    // part of itself.
    const QString source = secret.isEmpty() ? QString() : hidden(text, secret);
    const QStringView from = secret.isEmpty() ? text : QStringView(source);
    QString out;
    out.reserve(std::min(from.size(), most + 1));
    bool blank = false;
    for (const QChar c : from) {
        // A control or bidirectional character shows as its escape, so nothing reorders or
        // restyles the line; another format character (a zero-width space) is invisible
        // and goes.
        if (c.isSpace()) {
            blank = !out.isEmpty();
            continue;
        }
        const bool escaped = acts(c);
        if (!escaped && dropped(c)) continue;
        if (blank) out += QLatin1Char(' ');
        blank = false;
        // An escape is never cut in half.
        if (escaped && out.size() + 6 > most) {
            out += QChar(0x2026);
            break;
        }
        out += escaped ? escape(c) : QString(c);
        if (out.size() > most) break;
    }
    if (out.size() > most) {
        out.truncate(std::max<qsizetype>(0, most - 1));
        // Never cut between the halves of a surrogate pair.
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}
