#pragma once
// Where "Save note" puts a selection: a Markdown file in the documents folder, a note of an
// Obsidian vault (its URL scheme) or a Notion page (its HTTPS interface); and the contact
// card of an extracted contact. Each destination gives the one line the user sees.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include "model/SettingKeys.h"
#include "text/Instant.h"

class Opener;
class Secrets;
class SettingsStore;
class Web;

namespace Notes {

// The Notion host setting (the same address rule as the Messages host).
inline constexpr const char* kNotionKey = SettingKeys::notionHost.data();
inline constexpr const char* kDefaultNotion = "https://api.notion.com";

// The current date and time, medium date and short time of the user's locale.
QString dateText(Instant now);
// "\n## <date> · <source or Brisel>\n\n<text>\n".
QString entry(const QString& text, const std::optional<QString>& source, const QString& date);

// The XDG documents folder (home when the desktop names none).
QString documentsFolder();
// Appends the entry to "<folder>/Brisel Notes.md", made only when it is absent; a missing
// folder is a failure, never made. The line names the file from the home folder, as
// "Documents/Brisel Notes.md". Blocking file work, for a worker thread.
QString addToMarkdown(const QString& text, const std::optional<QString>& source, const QString& date,
                      const QString& folder);

QUrl obsidianURL(const QString& vault, const QString& entry);
QString addToObsidian(Opener& opener, const QString& text, const std::optional<QString>& source,
                      const QString& vault, const QString& date);

// The last 32 hexadecimal digits of the link's part before "?"; none when fewer.
std::optional<QString> notionPageID(const QString& link);
// Consecutive runs of at most 2,000 UTF-16 units (Notion counts UTF-16), never splitting a
// character, each as a text object.
QByteArray notionBody(const QString& heading, const QString& text);
QCoro::Task<QString> addToNotion(Web& web, Secrets& secrets, const SettingsStore& settings, QString text,
                                 std::optional<QString> source, QString page, QString date);

// A vCard 3.0 of the three texts, each value escaped so that no value can add a property
// or a second card.
QString vCard(const QString& name, const QString& email, const QString& phone);
// Backslash, comma, semicolon and line breaks escaped; other control characters dropped.
QString vCardValue(const QString& value);

} // namespace Notes
