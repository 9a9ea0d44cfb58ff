/*
 * Adds a to-do to the user's task list through a chain of session bus calls, each awaited before
 * the next. add() asks the source registry for the lists, matches them with the choice in
 * GSettings, has the calendar factory open the winner, then opens the returned calendar object and
 * creates the iCalendar text in it. A registry that fails does not stop the chain: the built-in
 * list is tried instead. A failure in a later call ends it, and the outcome carries a line for the
 * user.
 */
#include "desktop/EdsTaskList.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <unicode/datefmt.h>

#include <map>
#include <memory>

#undef signals
#include <gio/gio.h>

#include <qcoro/qcorodbuspendingcall.h>

#include "base/Clock.h"
#include "records/ICS.h"
#include "records/Records.h"

namespace {

const QString kCalendar = QStringLiteral("org.gnome.evolution.dataserver.Calendar8");
const QString kSources = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
// Activation starts two servers; later calls answer at once.
constexpr int kStartMs = 25'000;
constexpr int kCallMs = 10'000;

// The message is taken by value, so the coroutine frame owns it across the suspension. Errors and
// timeouts come back as a reply of another type, which callers tell by type().
QCoro::Task<QDBusMessage> call(QDBusMessage message, int timeoutMs) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, timeoutMs);
    co_return co_await pending;
}

// Both names mean that nobody owns the service and activation could not supply it, as opposed to a
// server that answered with an error of its own.
bool missingServer(const QDBusMessage& reply) {
    return reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
           reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QString oneLine(QString text) {
    return text.simplified().left(300);
}

// The task lists of the source registry: UID to DisplayName ("Personal" when it gives
// none); empty when the registry does not answer.
QCoro::Task<std::map<QString, QString>> taskLists() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kSources, QStringLiteral("/org/gnome/evolution/dataserver/SourceManager"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = co_await call(get, kStartMs);
    std::map<QString, QString> lists;
    // An empty map is a usable answer: defaultList() then falls back to the built-in list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return lists;
    // a{oa{sa{sv}}}: walked by hand, so no meta-types need registering.
    const QDBusArgument objects = reply.arguments().first().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        // Declared inside the loop, so an object without these properties cannot inherit those of
        // the one before.
        QString uid, data;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString interface;
            objects >> interface;
            objects.beginMap();
            while (!objects.atEnd()) {
                objects.beginMapEntry();
                QString property;
                QDBusVariant value;
                // Both halves of the entry are read even when the property is of no interest,
                // because the cursor must stand at the entry's end before endMapEntry().
                objects >> property >> value;
                if (property == QStringLiteral("UID")) uid = value.variant().toString();
                if (property == QStringLiteral("Data")) data = value.variant().toString();
                objects.endMapEntry();
            }
            objects.endMap();
            objects.endMapEntry();
        }
        objects.endMap();
        objects.endMapEntry();
        // A source's Data is its key file; a task list has a [Task List] group.
        const QStringList lines = data.split('\n');
        // Leaves the loop body only after the entry was closed above; skipping earlier would leave
        // the cursor inside this object.
        if (uid.isEmpty() || !lines.contains(QStringLiteral("[Task List]"))) continue;
        QString name = QStringLiteral("Personal");
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("DisplayName="))) {
                // 12 is the length of "DisplayName=". A translated key such as "DisplayName[de]="
                // does not match the prefix, and a blank name keeps the default.
                const QString shown = line.mid(12).trimmed();
                if (!shown.isEmpty()) name = shown;
            }
        lists[uid] = name;
    }
    objects.endMap();
    co_return lists;
}

// Formats in ICU's default locale, with a medium date and, when the to-do has a time, a short
// time. The text is empty if ICU cannot make the format.
QString dueText(Instant due, bool hasTime) {
    std::unique_ptr<icu::DateFormat> format(
        hasTime ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort)
                : icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(Instants::toUDate(due), text);
    // Both libraries hold UTF-16, so the buffer is copied by length without conversion; it need
    // not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString EdsTaskList::chosenListId() {
    // Where Evolution and GNOME's to-do application keep the user's choice; a missing schema
    // would abort GSettings, so it is looked up first.
    static const char* const schemaId = "org.gnome.Evolution.DefaultSources";
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
    if (!schema) return {};
    QString uid;
    // g_settings_get_string() aborts the process on an unknown key, just as a missing schema
    // would, so the key is looked up too.
    if (g_settings_schema_has_key(schema, "default-task-list")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* value = g_settings_get_string(settings, "default-task-list");
        uid = QString::fromUtf8(value);
        g_free(value);
        // The string, the settings object and the schema are each owned here and released once;
        // uid holds its own copy.
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return uid;
}

QString EdsTaskList::defaultList(const QString& chosen, const std::set<QString>& lists) {
    // A choice that names no list (removed since, or the old default "system") falls back
    // to the built-in one, which every setup has.
    return lists.contains(chosen) ? chosen : listId;
}

QCoro::Task<Result<std::pair<QString, QString>, QString>> EdsTaskList::openList(QString uid) {
    // Without a session bus no call can be answered, so this reports a missing server at once.
    if (!QDBusConnection::sessionBus().isConnected()) co_return NoTaskList::missing;
    QDBusMessage open = QDBusMessage::createMethodCall(
        kCalendar, QStringLiteral("/org/gnome/evolution/dataserver/CalendarFactory"),
        QStringLiteral("org.gnome.evolution.dataserver.CalendarFactory"), QStringLiteral("OpenTaskList"));
    open << uid;
    const QDBusMessage reply = co_await call(open, kStartMs);
    // A success needs two values, the object path and the bus name, in that order.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        const QString why = oneLine(reply.errorMessage());
        // A reply that came back without an error text, such as one with too few values, also
        // counts as a missing server, so the caller never gets an empty reason.
        co_return missingServer(reply) || why.isEmpty() ? NoTaskList::missing : why;
    }
    co_return std::make_pair(reply.arguments()[0].toString(), reply.arguments()[1].toString());
}

QCoro::Task<TodoOutcome> EdsTaskList::add(QString title, std::optional<Instant> due, bool hasTime) {
    const QString failed = QStringLiteral("Could not add the to-do: ");
    const std::map<QString, QString> lists = co_await taskLists();
    std::set<QString> uids;
    for (const auto& [uid, name] : lists)
        uids.insert(uid);
    // With no registry answer uids is empty, so even a valid choice gives way to listId.
    const QString uid = defaultList(chosenListId(), uids);
    const auto list = co_await openList(uid);
    // The missing text is passed on bare because it is also the marker compared here; another
    // reason gets the prefix.
    if (!list)
        co_return TodoOutcome{false,
                              list.error() == NoTaskList::missing ? list.error() : failed + list.error()};
    const auto& [path, busName] = *list;
    const QString calendar = QStringLiteral("org.gnome.evolution.dataserver.Calendar");
    // The factory only names the object. It is opened before CreateObjects, and at the bus name
    // the factory returned, not at kCalendar.
    const QDBusMessage opened = co_await call(
        QDBusMessage::createMethodCall(busName, path, calendar, QStringLiteral("Open")), kStartMs);
    if (opened.type() != QDBusMessage::ReplyMessage)
        co_return TodoOutcome{false, failed + oneLine(opened.errorMessage())};
    // The fresh UUID gives each to-do its own identifier, so adding the same title twice makes two
    // entries.
    const std::string ics =
        ICS::todo(title.toStdString(), due, hasTime, clock_.now(), Records::newUuid() + "@brisel");
    QDBusMessage create =
        QDBusMessage::createMethodCall(busName, path, calendar, QStringLiteral("CreateObjects"));
    // The cast matters: a plain 0 would be sent as a signed integer and change the call's D-Bus
    // signature.
    create << QStringList{QString::fromStdString(ics)} << uint(0);
    const QDBusMessage created = co_await call(create, kCallMs);
    if (created.type() != QDBusMessage::ReplyMessage)
        co_return TodoOutcome{false, failed + oneLine(created.errorMessage())};
    // uid may be the built-in list while the map is empty, so the name needs a fallback here as
    // well.
    const auto named = lists.find(uid);
    const QString name = named != lists.end() ? named->second : QStringLiteral("Personal");
    QString line =
        QStringLiteral("Added to ") + name + QStringLiteral(": \u201C") + title + QStringLiteral("\u201D");
    if (due) line += QStringLiteral(", ") + dueText(*due, hasTime);
    co_return TodoOutcome{true, line + '.'};
}
