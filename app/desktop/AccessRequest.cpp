/*
 * Asks the user, through the notifier, to turn the desktop's accessibility on, and calls the bus
 * only when the button is pressed. A failed attempt is logged and told in a second notification. A
 * successful one says nothing here: the bus's switch notice withdraws the request.
 */
#include "desktop/AccessRequest.h"

#include <QPointer>

#include "base/Log.h"
#include "desktop/AccessibilityBus.h"
#include "desktop/Notifier.h"

const QString AccessRequest::kTag = QStringLiteral("accessibility");
const QString AccessRequest::kTitle = QStringLiteral("Brisel needs accessibility turned on");
const QString AccessRequest::kBody =
    QStringLiteral("Brisel reads the text you select through the desktop's accessibility, which is off "
                   "in this session. Turn it on for the whole session? Applications already open may "
                   "need a restart before Brisel can read them.");
const QString AccessRequest::kBodyAlone =
    QStringLiteral("Brisel reads the text you select through the desktop's accessibility, which is off "
                   "in this session. Turn it on from Brisel's tray menu or the Permissions page of its "
                   "settings.");
const QString AccessRequest::kButton = QStringLiteral("Turn On");

AccessRequest::AccessRequest(AccessibilityBus& bus, Notifier& notifier, Log& log)
    : bus_(bus), notifier_(notifier), log_(log) {
    bus_.onSwitch(this, [this] {
        if (bus_.switchedOn()) notifier_.withdraw(kTag);
    });
}

void AccessRequest::ask() {
    if (bus_.switchedOn()) return;
    // The button may be pressed after this object is gone, so the action holds a guarded pointer
    // instead of `this`.
    const QPointer<AccessRequest> self(this);
    notifier_.ask({kTag, kTitle, kBody, kBodyAlone, kButton, [self] {
                       if (self) self->turnOn();
                   }});
}

QCoro::Task<> AccessRequest::turnOn() {
    const QPointer<AccessRequest> self(this);
    const Outcome turned = co_await bus_.turnOn();
    // The object can be destroyed during the wait, so `self` is tested before a member is touched.
    if (!self || turned) co_return;
    log_.line(QStringLiteral("Brisel: ") + turned.error());
    notifier_.notify(QStringLiteral("Brisel could not turn accessibility on"), turned.error());
}
