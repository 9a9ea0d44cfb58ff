/*
 * Turns a desktop file into an ordered list of key and value pairs. read() bounds the file and
 * hands its bytes to parse(), which decodes and unescapes each pair as it stores it, so value() is
 * a plain scan. Malformed lines are skipped, not reported; text without the group gives an entry
 * with no keys.
 */
#include "desktop/DesktopEntry.h"

#include "base/Disk.h"

namespace {

// The escapes of the format's string values: \s \n \t \r and \\.
QString unescaped(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept; an unknown escape
        // loses only its backslash.
        if (v[i] != QLatin1Char('\\') || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        out += c == QLatin1Char('s')   ? QChar(' ')
               : c == QLatin1Char('n') ? QChar('\n')
               : c == QLatin1Char('t') ? QChar('\t')
               : c == QLatin1Char('r') ? QChar('\r')
                                       : c;
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    const auto file = Disk::read(path, kMaxBytes);
    if (!file) return std::nullopt;
    return parse(file->bytes);
}

DesktopEntry DesktopEntry::parse(QByteArrayView text) {
    DesktopEntry entry;
    bool inEntry = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        const QByteArrayView line = text.sliced(start, end - start).trimmed();
        // Moved on before the continues below, or a skipped line would be read forever.
        start = end + 1;
        if (line.startsWith('[')) {
            // Only the first group is the entry; actions and other groups follow it.
            if (inEntry) break;
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        // Skips a line without "=" and one whose key is empty.
        if (eq <= 0) continue;
        entry.keys_.emplace_back(QString::fromUtf8(line.first(eq).trimmed()),
                                 unescaped(QString::fromUtf8(line.sliced(eq + 1).trimmed())));
    }
    return entry;
}

QString DesktopEntry::value(QStringView key) const {
    // File order is kept, so the first of two equal keys wins.
    for (const auto& [name, value] : keys_)
        if (name == key) return value;
    return {};
}
