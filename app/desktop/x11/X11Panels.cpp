#include "desktop/x11/X11Panels.h"

#include "desktop/MouseMonitor.h"
#include "desktop/x11/XToolkit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <functional>

namespace {

// Read wraps the setting's value in one variant more than the setting itself has.
QVariant settingValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

X11Panels::X11Panels(MouseMonitors* monitors)
    : connection_(X11Ewmh::Connection::open()), monitors_(monitors) {
    // Asked now, so that the first bar already knows.
    askMotion();
}

X11Panels::~X11Panels() = default;

bool X11Panels::animates() {
    // Window opacity is drawn by the compositor; without one a fade would only delay.
    return composites() && !motionReduced();
}

bool X11Panels::composites() {
    return connection_ && X11Ewmh::compositing(*connection_);
}

bool X11Panels::reducesMotion(std::optional<bool> enableAnimations, std::optional<double> durationFactor) {
    return (enableAnimations && !*enableAnimations) || (durationFactor && *durationFactor <= 0);
}

bool X11Panels::motionReduced() {
    if (!motionAsked_.isValid() || motionAsked_.hasExpired(1000)) askMotion();
    return reducesMotion(enableAnimations_, durationFactor_);
}

void X11Panels::askMotion() {
    // Never blocks: the answers land in the fields when they come, and the panel shown
    // meanwhile uses the last ones.
    if (motionPending_ > 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    motionAsked_.start();
    struct Setting {
        const char* space;
        const char* key;
        std::function<void(const QVariant&)> take;
    };
    const Setting settings[] = {
        {"org.gnome.desktop.interface", "enable-animations",
         [this](const QVariant& v) {
             enableAnimations_ =
                 v.userType() == QMetaType::Bool ? std::optional<bool>(v.toBool()) : std::nullopt;
         }},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor",
         [this](const QVariant& v) {
             // A number, or the configuration file's text of one.
             bool ok = false;
             const double factor = v.userType() == QMetaType::Bool ? 0 : v.toDouble(&ok);
             durationFactor_ = ok ? std::optional<double>(factor) : std::nullopt;
         }},
    };
    for (const Setting& setting : settings) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.Settings"),
                                                           QStringLiteral("Read"));
        call << QString::fromLatin1(setting.space) << QString::fromLatin1(setting.key);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 1000), replies_.get());
        ++motionPending_;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, replies_.get(),
                         [this, take = setting.take](QDBusPendingCallWatcher* w) {
                             take(settingValue(w->reply()));
                             --motionPending_;
                             w->deleteLater();
                         });
    }
}

std::optional<uint32_t> X11Panels::inputFocus() {
    if (!connection_) return std::nullopt;
    xcb_connection_t* c = connection_->xcb();
    auto r = XToolkit::reply(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
    if (!r) return std::nullopt;
    const uint32_t focus = r->focus;
    // None (0), PointerRoot (1) and the root window (where the focus of an unmapped panel
    // reverts to) are no one's choice.
    if (focus <= 1 || focus == connection_->root()) return std::nullopt;
    return focus;
}

void X11Panels::rememberFocus(QWidget* panel) {
    const auto focus = inputFocus();
    const uint32_t self = uint32_t(panel->winId());
    if (!focus || *focus == self) return;
    if (own_.count(*focus)) {
        // Another of our panels holds it: this one gives back what that one would have.
        if (auto it = focusBefore_.find(*focus); it != focusBefore_.end()) focusBefore_[self] = it->second;
        return;
    }
    focusBefore_[self] = *focus;
}

void X11Panels::restoreFocus(QWidget* panel) {
    auto it = focusBefore_.find(uint32_t(panel->winId()));
    if (it == focusBefore_.end()) return;
    const uint32_t target = it->second;
    focusBefore_.erase(it);
    if (!connection_) return;
    // Left alone when another of our panels took the focus (it gives it back itself) or
    // the user moved on to another window: handing it back then would steal it.
    const auto now = inputFocus();
    if (now && *now != uint32_t(panel->winId()) && *now != target) return;
    xcb_connection_t* c = connection_->xcb();
    // Checked: the window may have closed while the panel held the focus.
    XToolkit::accepted(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME));
}

void X11Panels::panelCreated(uintptr_t windowId) {
    own_.insert(uint32_t(windowId));
    if (monitors_) monitors_->addOwnWindow(windowId);
}

void X11Panels::panelDestroyed(uintptr_t windowId) {
    own_.erase(uint32_t(windowId));
    focusBefore_.erase(uint32_t(windowId));
    if (monitors_) monitors_->removeOwnWindow(windowId);
}
