/*
 * Turns a to-do into a link of the chosen application's URL scheme and has the desktop open it.
 * Both link builders take their date from dueText(), and add() picks the builder and words the
 * outcome. Success means that the link was opened, not that the application stored the to-do.
 */
#include "features/Tasks.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "desktop/Opener.h"
#include "features/QueryItems.h"

QString Tasks::dueText(Instant due, bool hasTime) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = hasTime ? u"yyyy-MM-dd HH:mm" : u"yyyy-MM-dd";
    icu::SimpleDateFormat format(pattern, icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    // The format takes ownership of the zone, so nothing is deleted here.
    format.adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    format.format(Instants::toUDate(due), text);
    // Both libraries use 16-bit units. The length is passed because ICU's buffer need not end in a
    // null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QUrl Tasks::thingsURL(const QString& title, std::optional<Instant> due, bool hasTime) {
    QueryItems::Items items{{QStringLiteral("title"), title}};
    // Only the day is sent: the first ten characters of "2025-03-04 09:30" are "2025-03-04".
    if (due) items.emplace_back(QStringLiteral("when"), dueText(*due, hasTime).left(10));
    return QueryItems::with(QUrl(QStringLiteral("things:///add")), items);
}

QUrl Tasks::todoistURL(const QString& title, std::optional<Instant> due, bool hasTime) {
    QueryItems::Items items{{QStringLiteral("content"), title}};
    if (due) items.emplace_back(QStringLiteral("date"), dueText(*due, hasTime));
    return QueryItems::with(QUrl(QStringLiteral("todoist://addtask")), items);
}

TodoOutcome Tasks::add(Opener& opener, const QString& title, std::optional<Instant> due, bool hasTime,
                       TaskTarget target) {
    const bool things = target == TaskTarget::things;
    const QString name = things ? QStringLiteral("Things") : QStringLiteral("Todoist");
    const QUrl url = things ? thingsURL(title, due, hasTime) : todoistURL(title, due, hasTime);
    // Asked before opening, so a missing application and a failed start get different messages.
    if (!url.isValid() || !opener.handles(url)) return {false, name + QStringLiteral(" is not installed.")};
    if (!opener.open(url)) return {false, QStringLiteral("Could not start ") + name + '.'};
    return {true, QStringLiteral("Sent to ") + name + '.'};
}
