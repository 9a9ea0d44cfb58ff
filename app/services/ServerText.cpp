#include "services/ServerText.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool dropped(QChar c) {
    const QChar::Category kind = c.category();
    return kind == QChar::Other_Control || kind == QChar::Other_Format;
}

// The text with every echo of the secret replaced: the search runs over the text without
// its white space and control characters, case-folded, so a secret broken across lines or
// in capitals is found too. Any eight characters in a row of the secret count as an echo,
// so a secret shown in part (cut at either end, or its middle) shows none of its runs.
QString hidden(QStringView text, QStringView secret) {
    QString needle;
    for (const QChar c : secret)
        if (!c.isSpace() && !dropped(c)) needle += c.toCaseFolded();
    if (needle.isEmpty()) return text.toString();
    QString folded;
    std::vector<qsizetype> at; // where each character of `folded` is in `text`
    folded.reserve(text.size());
    at.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace() || dropped(text[i])) continue;
        folded += text[i].toCaseFolded();
        at.push_back(i);
    }
    const qsizetype window = std::min<qsizetype>(needle.size(), 8);
    QSet<QStringView> runs;
    for (qsizetype i = 0; i + window <= needle.size(); ++i)
        runs.insert(QStringView(needle).mid(i, window));

    std::vector<bool> covered(size_t(text.size()), false);
    for (qsizetype i = 0; i + window <= folded.size(); ++i)
        if (runs.contains(QStringView(folded).mid(i, window)))
            std::fill(covered.begin() + at[size_t(i)], covered.begin() + at[size_t(i + window - 1)] + 1,
                      true);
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
