/*
 * Shapes a selection into a note and delivers it to a Markdown file, an Obsidian vault or a Notion
 * page; apart from that it builds contact cards. The file and Obsidian both take the Markdown made
 * by entry(), while Notion gets JSON blocks from notionBody(). The date comes in as finished text.
 * Success and failure are both returned as a sentence to display, so callers get no separate
 * status. The calls share no state, but two writers can meet at the same Markdown file, which
 * addToMarkdown() allows for.
 */
#include "features/Notes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "desktop/Opener.h"
#include "features/QueryItems.h"
#include "services/Https.h"
#include "services/NotionKey.h"
#include "services/ServerText.h"
#include "services/SettingsStore.h"
#include "services/Web.h"
#include "text/Text.h"

namespace {

const QString kBrisel = QStringLiteral("Brisel");
const QString kFileName = QStringLiteral("Brisel Notes.md");

// Both libraries store UTF-16, so the units are copied without conversion. The copy is needed
// because the buffer belongs to the ICU string.
QString qs(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The file as the user knows it: "Documents/Brisel Notes.md" for one below home.
QString shown(const QString& path) {
    const QString home = QDir::homePath();
    // The slash is part of the test, so with home "/home/u" a path such as "/home/u2/x" is not
    // mistaken for one below it.
    if (path.startsWith(home + '/')) return path.mid(home.size() + 1);
    return path;
}

QString failed(const QString& why) {
    return QStringLiteral("Could not save the note: ") + why;
}

} // namespace

QString Notes::dateText(Instant now) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(Instants::toUDate(now), text);
    return qs(text);
}

// The leading newline puts the heading on a line of its own even when the file's last line was
// left unfinished, and makes a blank line between two entries.
QString Notes::entry(const QString& text, const std::optional<QString>& source, const QString& date) {
    return QStringLiteral("\n## ") + date + QStringLiteral(" \u00B7 ") + source.value_or(kBrisel) +
           QStringLiteral("\n\n") + text + '\n';
}

QString Notes::documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString Notes::addToMarkdown(const QString& text, const std::optional<QString>& source, const QString& date,
                             const QString& folder) {
    // The folder is the user's: a missing one is not made behind their back.
    const QString path = folder + '/' + kFileName;
    // Encoded first, so that the sizes compared below are bytes, as write() counts them.
    const QByteArray piece = entry(text, source, date).toUtf8();
    const auto done = QStringLiteral("Saved to %1.").arg(shown(path));
    // Two tries: a file made by someone else between our two opens is appended to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(path);
        // ExistingOnly makes this fail instead of creating an empty file, so the title line is
        // written only by the branch that makes a new one.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
            if (file.write(piece) != piece.size() || !file.flush()) return failed(file.errorString());
            file.close();
            // Data can still fail to reach the file on closing, so success is reported only after
            // this check.
            if (file.error() != QFileDevice::NoError) return failed(file.errorString());
            return done;
        }
        // A file that is there but cannot be opened is never replaced.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return failed(file.errorString());
        QFile fresh(path);
        // NewOnly fails if the name has been taken since the check above, so a file another
        // program has just made is not emptied.
        if (fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray whole = QByteArrayLiteral("# Brisel notes\n") + piece;
            if (fresh.write(whole) != whole.size() || !fresh.flush()) return failed(fresh.errorString());
            fresh.close();
            if (fresh.error() != QFileDevice::NoError) return failed(fresh.errorString());
            return done;
        }
        // Still nothing there means creation itself failed, for instance because the folder is
        // missing. If the file has appeared, the next round appends to it.
        if (!QFileInfo::exists(path)) return failed(fresh.errorString());
    }
    return failed(QStringLiteral("the file keeps changing"));
}

// "append" adds to the vault's note of that name, as addToMarkdown() does with its file.
QUrl Notes::obsidianURL(const QString& vault, const QString& entry) {
    return QueryItems::with(QUrl(QStringLiteral("obsidian://new")),
                            {{QStringLiteral("vault"), vault},
                             {QStringLiteral("file"), QStringLiteral("Brisel Notes")},
                             {QStringLiteral("content"), entry},
                             {QStringLiteral("append"), QStringLiteral("true")},
                             {QStringLiteral("silent"), QStringLiteral("true")}});
}

QString Notes::addToObsidian(Opener& opener, const QString& text, const std::optional<QString>& source,
                             const QString& vault, const QString& date) {
    if (vault.isEmpty()) return QStringLiteral("Name your Obsidian vault in Settings \u2192 Clipboard.");
    const QUrl url = obsidianURL(vault, entry(text, source, date));
    // Asked before opening, so a missing application gets a different message from one that fails
    // to start. Obsidian sends nothing back, so the success line rests on open() alone.
    if (!url.isValid() || !opener.handles(url)) return QStringLiteral("Obsidian is not installed.");
    if (!opener.open(url)) return QStringLiteral("Could not start Obsidian.");
    return QStringLiteral("Saved to Obsidian (%1 \u2192 Brisel Notes).").arg(vault);
}

// Keeps the hexadecimal digits of the first non-empty part and takes the last 32, since letters of
// the title count as well: "Cafe-" before a 32-digit id gives 36 digits, and the first 4 are
// dropped. Hyphens are skipped, so an id written with dashes also works.
std::optional<QString> Notes::notionPageID(const QString& link) {
    QString piece;
    for (const QString& part : link.split('?'))
        if (!part.isEmpty()) {
            piece = part;
            break;
        }
    QString hex;
    for (const QChar c : piece)
        if (c.isDigit() && c.unicode() < 128)
            hex += c;
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            hex += c;
    if (hex.size() < 32) return std::nullopt;
    return hex.right(32);
}

namespace {

// Cuts text into pieces that join up to exactly the original: 4,500 plain letters give 2,000,
// 2,000 and 500. Empty text gives an empty array.
QJsonArray rich(const QString& text) {
    constexpr qsizetype kPiece = 2000;
    QJsonArray pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(text.size(), start + kPiece);
        if (end < text.size()) {
            // The tentative end may fall inside a character, so it moves back to that character's
            // start. With an emoji on units 1999 and 2000, the first piece ends at 1999 and the
            // emoji opens the next.
            finder.setPosition(end);
            if (!finder.isAtBoundary()) {
                const qsizetype back = finder.toPreviousBoundary();
                // One character longer than a piece is cut where it must be.
                if (back > start) end = back;
            }
        }
        pieces.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"),
                                   QJsonObject{{QStringLiteral("content"), text.mid(start, end - start)}}}});
        start = end;
    }
    return pieces;
}

// Notion wants the type's name twice: as the value of "type" and as the key that holds the
// content.
QJsonObject block(const QString& type, const QString& text) {
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("block")},
                       {QStringLiteral("type"), type},
                       {type, QJsonObject{{QStringLiteral("rich_text"), rich(text)}}}};
}

} // namespace

QByteArray Notes::notionBody(const QString& heading, const QString& text) {
    // Only the note's text is capped, and before it is cut into pieces; the heading goes in whole.
    const QString first = QString::fromStdString(Text::prefix(text.toStdString(), 20000));
    const QJsonObject body{
        {QStringLiteral("children"),
         QJsonArray{block(QStringLiteral("heading_3"), heading), block(QStringLiteral("paragraph"), first)}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The texts are taken by value to survive the suspensions, while web, secrets and settings are
// references that must outlive the task. Token, page and host are checked in turn, each with its
// own message, before any request is made.
QCoro::Task<QString> Notes::addToNotion(Web& web, Secrets& secrets, const SettingsStore& settings,
                                        QString text, std::optional<QString> source, QString page,
                                        QString date) {
    const std::optional<QString> token = co_await NotionKey::read(secrets);
    if (!token || token->isEmpty())
        co_return QStringLiteral("Paste a Notion integration token in Settings \u2192 Clipboard.");
    const auto id = notionPageID(page);
    if (!id) co_return QStringLiteral("Paste the Notion page's link in Settings \u2192 Clipboard.");
    QUrl url(settings.text(QString::fromLatin1(kNotionKey))
                 .value_or(QString::fromLatin1(kDefaultNotion))
                 .trimmed());
    // Has to come before the request is built, because the token travels in a header and must not
    // go to an address the rule refuses.
    if (!Https::allowed(url))
        co_return QStringLiteral("Could not reach Notion: the Notion host must be an https address.");
    QString path = url.path();
    if (path.endsWith('/')) path.chop(1);
    url.setPath(path + QStringLiteral("/v1/blocks/") + *id + QStringLiteral("/children"));
    WebRequest request;
    // PATCH on a block's children appends to the page and leaves its present content alone.
    request.method = "PATCH";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token->toUtf8()},
                       {"Notion-Version", "2022-06-28"},
                       {"Content-Type", "application/json"}};
    request.body = notionBody(date + QStringLiteral(" \u00B7 ") + source.value_or(kBrisel), text);
    request.maxBody = 256 << 10;
    const WebReply reply = co_await web.send(std::move(request));
    // Status 0 means no reply came. The token is handed to shown() here too, since an error text
    // might repeat it.
    if (reply.status == 0)
        co_return QStringLiteral("Could not reach Notion: ") +
            ServerText::shown(reply.error.value_or(QStringLiteral("no answer")), *token);
    if (reply.status == 200) co_return QStringLiteral("Saved to Notion.");
    if (reply.status == 404)
        co_return QStringLiteral("Notion can't see that page: open it, \u2022\u2022\u2022 \u2192 "
                                 "Connections, add your integration.");
    // A body that is not JSON gives an empty object and no message, so the line falls back to the
    // status, such as "error 500".
    const QJsonValue message = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("message"));
    const QString why =
        message.isString() ? message.toString() : QStringLiteral("error %1").arg(reply.status);
    // The server's text is one short plain line in the note, never the token.
    co_return QStringLiteral("Notion: ") + ServerText::shown(why, *token);
}

// Works in one pass, so the backslashes it adds are not escaped again. A raw line break would end
// the property and let the rest of the value be read as a new one.
QString Notes::vCardValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == ',')
            out += QStringLiteral("\\,");
        else if (c == ';')
            out += QStringLiteral("\\;");
        else if (c == '\r') {
            out += QStringLiteral("\\n");
            // Takes CR LF as one break: "a\r\nb" gets a single escaped newline, not two.
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
                   c == QChar(0x2028) || c == QChar(0x2029))
            out += QStringLiteral("\\n");
        else if (c.category() == QChar::Other_Control)
            continue;
        else
            out += c;
    }
    return out;
}

// The first word is the given name and the rest the family name: "One Two Three" gives "N:Two
// Three;One;;;" and "One" gives "N:;One;;;". The semicolons between the parts are added outside
// vCardValue(), which would escape them.
QString Notes::vCard(const QString& name, const QString& email, const QString& phone) {
    const QStringList words = name.split(' ', Qt::SkipEmptyParts);
    const QString given = words.isEmpty() ? QString() : words.first();
    const QString family = words.size() > 1 ? words.mid(1).join(' ') : QString();
    QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                      QStringLiteral("FN:") + vCardValue(name),
                      QStringLiteral("N:") + vCardValue(family) + ';' + vCardValue(given) +
                          QStringLiteral(";;;")};
    // An empty value leaves its line out, while FN and N are written even for an empty name
    // because vCard 3.0 requires both.
    if (!email.isEmpty()) lines << QStringLiteral("EMAIL;TYPE=INTERNET:") + vCardValue(email);
    if (!phone.isEmpty()) lines << QStringLiteral("TEL;TYPE=CELL:") + vCardValue(phone);
    lines << QStringLiteral("END:VCARD");
    // vCard lines end in CR LF, and the last one needs it too, which join() alone would not add.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
