/*
 * Reads, follows and sets the session's accessibility switches over D-Bus, and words the result
 * for the user. A one-time question goes through state(), which asks the bus afresh and waits
 * without blocking. switchedOn() instead answers from a follower object, which follow() fills with
 * one blocking read and change notices then keep current. turnOn() only sends the request; the
 * followed value moves when the bus announces the change.
 */
#include "desktop/AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kEnabled = QStringLiteral("IsEnabled");
const QString kScreenReader = QStringLiteral("ScreenReaderEnabled");

// The org.a11y.Status properties of a reply to GetAll; none when it is no such answer.
std::optional<QVariantMap> propertiesOf(const QDBusMessage& reply) {
    // An error reply, a timeout included, is not a ReplyMessage and ends here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    const QVariant first = reply.arguments().first();
    if (!first.canConvert<QDBusArgument>()) return std::nullopt;
    QVariantMap properties;
    qvariant_cast<QDBusArgument>(first) >> properties;
    return properties;
}

std::optional<bool> boolIn(const QVariantMap& properties, const QString& name) {
    // A missing property and one of another type both read as none, which callers can tell from a
    // plain false.
    const auto it = properties.find(name);
    if (it == properties.end() || it->metaType().id() != QMetaType::Bool) return std::nullopt;
    return it->toBool();
}

QDBusMessage getAll(const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, kProperties, QStringLiteral("GetAll"));
    call << kStatus;
    return call;
}

} // namespace

// The two switches as last heard, kept by their change notice (delivered on the main thread).
class DBusAccessibilityBus::Follower : public QObject {
    Q_OBJECT
  public:
    // Either switch is enough for the bus to count as on.
    bool on() const { return isEnabled_ || screenReader_; }
    void take(const QVariantMap& properties) {
        // A notice may carry just one of the two properties; the one it leaves out keeps its last
        // value.
        if (const auto v = boolIn(properties, kEnabled)) isEnabled_ = *v;
        if (const auto v = boolIn(properties, kScreenReader)) screenReader_ = *v;
    }

    // Told when on() changes.
    std::function<void()> moved;

  public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        // The same signal serves every interface on the object, so notices for others are dropped.
        if (interface != kStatus) return;
        const bool was = on();
        take(properties);
        // Compares the combined answer, not the single switches: if the screen reader starts while
        // IsEnabled is already true, on() stays true and nobody is told.
        if (on() != was && moved) moved();
    }

  private:
    bool isEnabled_ = false;
    bool screenReader_ = false;
};

DBusAccessibilityBus::DBusAccessibilityBus(QDBusConnection bus, QString service,
                                           std::chrono::milliseconds limit)
    : bus_(std::move(bus)), service_(std::move(service)), limit_(limit) {}

DBusAccessibilityBus::~DBusAccessibilityBus() = default;

QCoro::Task<AccessibilityBus::State> DBusAccessibilityBus::state() {
    if (!bus_.isConnected()) co_return State::unknown;
    const QDBusMessage reply = co_await bus_.asyncCall(getAll(service_), int(limit_.count()));
    const auto properties = propertiesOf(reply);
    const auto enabled = properties ? boolIn(*properties, kEnabled) : std::nullopt;
    // Without a readable IsEnabled the state is unknown, even if the screen reader property came
    // through. A missing screen reader property merely counts as false.
    if (!enabled) co_return State::unknown;
    co_return *enabled || boolIn(*properties, kScreenReader).value_or(false) ? State::on : State::off;
}

bool DBusAccessibilityBus::switchedOn() const {
    // False until follow() has run with a connected bus.
    return follower_ && follower_->on();
}

void DBusAccessibilityBus::follow(std::chrono::milliseconds limit) {
    // A second call does nothing. Without a connection no follower is made, so a later call can
    // still start one.
    if (follower_ || !bus_.isConnected()) return;
    follower_ = std::make_unique<Follower>();
    follower_->moved = [this] { switched(); };
    // Subscribed before the read, so that no change falls between the two.
    bus_.connect(service_, kPath, kProperties, QStringLiteral("PropertiesChanged"), follower_.get(),
                 SLOT(changed(QString, QVariantMap, QStringList)));
    // Blocks the calling thread for up to `limit`. The first values are taken without calling
    // `moved`, so the starting state is not announced; if the read fails, both switches stay false
    // until a notice comes.
    if (const auto properties = propertiesOf(bus_.call(getAll(service_), QDBus::Block, int(limit.count()))))
        follower_->take(*properties);
}

QCoro::Task<Outcome> DBusAccessibilityBus::turnOn() {
    if (!bus_.isConnected()) co_return QStringLiteral("There is no session bus to ask.");
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kProperties, QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, so the bool is wrapped; a bare one would
    // give the call the wrong signature.
    call << kStatus << kEnabled << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = co_await bus_.asyncCall(call, int(limit_.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) co_return Done{};
    // errorString() gives the D-Bus name of an error type, which is what errorName() holds, so
    // this compares names and not messages.
    if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply))
        co_return QStringLiteral("The accessibility bus did not answer.");
    if (reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown))
        co_return QStringLiteral("This desktop has no accessibility bus (at-spi2-core is not installed).");
    // The bus's own message is put on one line and cut to 200 characters to fit a notification.
    co_return QStringLiteral("Could not turn accessibility on: %1")
        .arg(reply.errorMessage().simplified().left(200));
}

AccessibilityStatus AccessibilityStatus::of(AccessibilityBus::State state, bool displayReady, bool wayland) {
    AccessibilityStatus s;
    s.note = QStringLiteral("Applications started before accessibility was turned on must be restarted "
                            "before Brisel can read them.");
    if (wayland) s.note += QStringLiteral(" In a Wayland session only X11 applications can be read.");
    // Checked before the bus state: on a display that lacks the extensions, turning the bus on
    // would not help, so the result returns without offering it.
    if (!displayReady) {
        s.subtitle = QStringLiteral("Off. This display lacks the XTest, XInput 2 or XFixes extension.");
        return s;
    }
    switch (state) {
    case AccessibilityBus::State::on:
        s.on = true;
        s.subtitle = QStringLiteral("On. Brisel can read your selection and paste edits.");
        break;
    case AccessibilityBus::State::off:
        s.subtitle = QStringLiteral("Off. Needed to read the text you select and paste edits back.");
        s.offerTurnOn = true;
        break;
    case AccessibilityBus::State::unknown:
        s.subtitle = QStringLiteral("Unknown. The desktop's accessibility bus did not answer.");
        // No answer may still mean off, so the button is offered here too.
        s.offerTurnOn = true;
        break;
    }
    return s;
}

bool AccessibilityStatus::inWaylandSession() {
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    // A session type that is set decides alone: "x11" gives false even when WAYLAND_DISPLAY is
    // set.
    if (!type.isEmpty()) return type == QStringLiteral("wayland");
    return !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

#include "AccessibilityBus.moc"
