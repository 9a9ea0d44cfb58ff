#include "services/ServerText.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace {

bool dropped(QChar c) {
    const QChar::Category kind = c.category();
    return kind == QChar::Other_Control || kind == QChar::Other_Format;
}

// The text with every echo of the secret replaced: the search runs over the text without
// its white space and control characters, case-folded, so a secret broken across lines or
// in capitals is found too; a secret cut by one character is found when it is still long
// enough not to match ordinary words.
QString hidden(QStringView text, QStringView secret) {
    QString folded;
    std::vector<qsizetype> at; // where each character of `folded` is in `text`
    folded.reserve(text.size());
    at.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace() || dropped(text[i])) continue;
        folded += text[i].toCaseFolded();
        at.push_back(i);
    }
    QString needle;
    for (const QChar c : secret)
        if (!c.isSpace() && !dropped(c)) needle += c.toCaseFolded();
    if (needle.isEmpty()) return text.toString();
    QList<QString> needles{needle};
    if (needle.size() >= 8) needles << needle.chopped(1) << needle.mid(1);

    std::vector<bool> covered(size_t(text.size()), false);
    for (const QString& n : needles)
        for (qsizetype found = folded.indexOf(n); found >= 0; found = folded.indexOf(n, found + 1))
            std::fill(covered.begin() + at[size_t(found)],
                      covered.begin() + at[size_t(found + n.size() - 1)] + 1, true);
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

QString ServerText::shown(QStringView text, QStringView secret, qsizetype most) {
    // A bounded look: what lies far past the cut never shows, but a secret that starts
    // before it must still be found whole.
    const qsizetype look = std::min(text.size(), most * 4 + secret.size() * 2 + 64);
    const QString source = secret.isEmpty() ? text.first(look).toString() : hidden(text.first(look), secret);
    QString out;
    out.reserve(std::min(source.size(), most + 1));
    bool blank = false;
    for (const QChar c : source) {
        // A control character parts words as a line break would; a format character
        // (an override, a zero-width space) is invisible and goes.
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = !out.isEmpty();
            continue;
        }
        if (dropped(c)) continue;
        if (blank) out += QLatin1Char(' ');
        blank = false;
        out += c;
        if (out.size() > most) break;
    }
    if (out.size() > most || look < text.size()) {
        out.truncate(std::max<qsizetype>(0, std::min(out.size(), most - 1)));
        // Never cut between the halves of a surrogate pair.
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}
