#include "desktop/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

namespace {

constexpr int kTimeoutMs = 3000;
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The key of the one button a question has.
const QString kButton = QStringLiteral("brisel-answer");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

// Servers that announce body-markup read the body as markup.
QString plain(QString text) {
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"));
}

} // namespace

// The questions on screen by the server's id, and the signals that answer them.
class DBusNotifier::Answers : public QObject {
    Q_OBJECT
  public:
    struct Shown {
        QString tag;
        std::function<void()> pressed;
    };
    std::map<uint, Shown> shown;
    // Per tag, raised by every ask and withdrawal: a reply to an older one is out of date.
    std::map<QString, int> turns;
    bool listening = false;

    void listen(QDBusConnection bus) {
        if (listening) return;
        listening = true;
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(invoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                    SLOT(closed(uint, uint)));
    }
    void close(uint id) {
        QDBusMessage message = call(QStringLiteral("CloseNotification"));
        message << id;
        QDBusConnection::sessionBus().asyncCall(message, kTimeoutMs);
    }

  public Q_SLOTS:
    void invoked(uint id, const QString& key) {
        const auto it = shown.find(id);
        if (it == shown.end() || key != kButton) return;
        const auto pressed = std::move(it->second.pressed);
        shown.erase(it);
        if (pressed) pressed();
    }
    void closed(uint id, uint) { shown.erase(id); }
};

DBusNotifier::DBusNotifier() : answers_(std::make_unique<Answers>()) {}

DBusNotifier::~DBusNotifier() = default;

QCoro::Task<bool> DBusNotifier::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusPendingCall pending = bus.asyncCall(call(QStringLiteral("GetCapabilities")), kTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<bool> DBusNotifier::notify(QString title, QString body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusMessage message = call(QStringLiteral("Notify"));
    QVariantMap hints;
    // The freedesktop sound theme's name for a finished alarm.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("alarm-clock-elapsed"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("brisel"));
    message << QStringLiteral("Brisel") << uint(0) << QStringLiteral("brisel") << title << plain(body)
            << QStringList() << hints << int(-1);
    QDBusPendingCall pending = bus.asyncCall(message, kTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<bool> DBusNotifier::ask(Ask a) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    const QPointer<Answers> answers(answers_.get());
    // Heard before anything is shown, so that no press falls in between.
    answers->listen(bus);
    const int turn = ++answers->turns[a.tag];
    const QDBusMessage capabilities =
        co_await bus.asyncCall(call(QStringLiteral("GetCapabilities")), kTimeoutMs);
    if (!answers) co_return false;
    const bool buttons = capabilities.type() == QDBusMessage::ReplyMessage &&
                         !capabilities.arguments().isEmpty() &&
                         capabilities.arguments().first().toStringList().contains(QStringLiteral("actions"));
    // The one on screen under this tag gives way to the new one.
    uint replaces = 0;
    for (const auto& [id, shown] : answers->shown)
        if (shown.tag == a.tag) replaces = id;
    QDBusMessage message = call(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("brisel"));
    const QStringList actions = buttons ? QStringList{kButton, a.button} : QStringList{};
    message << QStringLiteral("Brisel") << replaces << QStringLiteral("brisel") << a.title
            << plain(buttons ? a.body : a.bodyAlone) << actions
            << hints
            // Never expires: a question that went away by itself would go unanswered.
            << int(0);
    const QDBusMessage reply = co_await bus.asyncCall(message, kTimeoutMs);
    if (!answers) co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return false;
    const uint id = reply.arguments().first().toUInt();
    for (auto it = answers->shown.begin(); it != answers->shown.end();)
        it = it->second.tag == a.tag && it->first != id ? answers->shown.erase(it) : std::next(it);
    if (turn != answers->turns[a.tag]) {
        // Asked again or withdrawn meanwhile: this one is not the question any more.
        if (answers->shown.find(id) == answers->shown.end()) answers->close(id);
        co_return true;
    }
    if (buttons) answers->shown[id] = {a.tag, std::move(a.pressed)};
    co_return true;
}

void DBusNotifier::withdraw(const QString& tag) {
    ++answers_->turns[tag];
    for (auto it = answers_->shown.begin(); it != answers_->shown.end();) {
        if (it->second.tag != tag) {
            ++it;
            continue;
        }
        answers_->close(it->first);
        it = answers_->shown.erase(it);
    }
}

#include "DBusNotifier.moc"
