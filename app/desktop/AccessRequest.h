#pragma once
// The permission request for the desktop's accessibility, which on Linux is ours to show: a
// notification with a "Turn On" button. Only a person's press (there, or on the first-run
// step, the Permissions page or the tray menu) switches the accessibility bus on; asking
// never does. The request goes away once the bus is on, whoever turned it on.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class AccessibilityBus;
class Log;
class Notifier;

class AccessRequest : public QObject {
  public:
    AccessRequest(AccessibilityBus& bus, Notifier& notifier, Log& log);

    // Shows the request unless the bus is on; one shown already is shown anew in its place.
    void ask();

    static const QString kTag;
    static const QString kTitle, kBody, kBodyAlone, kButton;

  private:
    QCoro::Task<> turnOn();

    AccessibilityBus& bus_;
    Notifier& notifier_;
    Log& log_;
};
