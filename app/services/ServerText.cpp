#include "services/ServerText.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool dropped(QChar c) {
    const QChar::Category kind = c.category();
    return kind == QChar::Other_Control || kind == QChar::Other_Format;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The character an escape at `i` stands for, and how long the escape is: "\u0073", "\x73",
// "%73", "&#115;" or "&#x73;". A server that quotes what it was sent in JSON, a URL or a
// page writes the credential that way.
std::optional<std::pair<QChar, qsizetype>> unescaped(QStringView text, qsizetype i) {
    const auto hex = [&](qsizetype from, qsizetype digits) -> int {
        if (from + digits > text.size()) return -1;
        int value = 0;
        for (qsizetype k = from; k < from + digits; ++k) {
            const int d = hexDigit(text[k]);
            if (d < 0) return -1;
            value = value * 16 + d;
        }
        return value;
    };
    const QChar c = text[i];
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        if (text[i + 1] == QLatin1Char('u'))
            if (const int v = hex(i + 2, 4); v >= 0) return std::pair{QChar(char16_t(v)), qsizetype(6)};
        if (text[i + 1] == QLatin1Char('x'))
            if (const int v = hex(i + 2, 2); v >= 0) return std::pair{QChar(char16_t(v)), qsizetype(4)};
    }
    if (c == QLatin1Char('%'))
        if (const int v = hex(i + 1, 2); v >= 0 && v < 0x80)
            return std::pair{QChar(char16_t(v)), qsizetype(3)};
    if (c == QLatin1Char('&') && i + 2 < text.size() && text[i + 1] == QLatin1Char('#')) {
        const bool isHex = text[i + 2] == QLatin1Char('x') || text[i + 2] == QLatin1Char('X');
        int value = 0;
        qsizetype k = i + (isHex ? 3 : 2);
        const qsizetype first = k;
        for (; k < text.size() && k - first < 6; ++k) {
            const int d = isHex ? hexDigit(text[k]) : (text[k].isDigit() ? text[k].digitValue() : -1);
            if (d < 0) break;
            value = value * (isHex ? 16 : 10) + d;
        }
        if (k > first && k < text.size() && text[k] == QLatin1Char(';') && value <= 0xFFFF)
            return std::pair{QChar(char16_t(value)), k + 1 - i};
    }
    return std::nullopt;
}

// Appends what the search compares: a character case-folded and in its plain form (a full-width
// letter as the letter, an accented one as its base), or nothing for white space, control,
// format characters and combining marks, which only pad or decorate what they sit among.
void searched(QChar c, QString& out) {
    if (c.unicode() < 0x80) { // most of any text: no table to look up
        if (c.unicode() > 0x20 && c.unicode() != 0x7F) out += QChar(c.toLatin1() | (c.isUpper() ? 0x20 : 0));
        return;
    }
    if (c.isSpace() || dropped(c) || c.isMark()) return;
    if (c.decompositionTag() == QChar::NoDecomposition) {
        out += c.toCaseFolded();
        return;
    }
    for (const QChar d : c.decomposition())
        if (!d.isSpace() && !dropped(d) && !d.isMark()) out += d.toCaseFolded();
}

// The text with every echo of the secret replaced: the search runs over the text without
// its white space, control characters and marks, escapes read as what they stand for,
// case-folded, so a secret broken across lines, in capitals or quoted as JSON, URL or page
// escapes is found too. Any eight characters in a row of the secret count as an echo, so a
// secret shown in part (cut at either end, or its middle) shows none of its runs.
QString hidden(QStringView text, QStringView secret) {
    QString needle;
    for (const QChar c : secret)
        searched(c, needle);
    if (needle.isEmpty()) return text.toString();
    QString folded;
    // Where each character of `folded` starts and ends in `text`.
    std::vector<std::pair<qsizetype, qsizetype>> at;
    folded.reserve(text.size());
    at.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const auto escape = unescaped(text, i);
        const qsizetype length = escape ? escape->second : 1;
        const qsizetype before = folded.size();
        searched(escape ? escape->first : text[i], folded);
        for (qsizetype k = before; k < folded.size(); ++k)
            at.emplace_back(i, i + length - 1);
        i += length;
    }
    const qsizetype window = std::min<qsizetype>(needle.size(), 8);
    QSet<QStringView> runs;
    for (qsizetype i = 0; i + window <= needle.size(); ++i)
        runs.insert(QStringView(needle).mid(i, window));

    std::vector<bool> covered(size_t(text.size()), false);
    for (qsizetype i = 0; i + window <= folded.size(); ++i)
        if (runs.contains(QStringView(folded).mid(i, window)))
            std::fill(covered.begin() + at[size_t(i)].first,
                      covered.begin() + at[size_t(i + window - 1)].second + 1, true);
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
