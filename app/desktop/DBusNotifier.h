#pragma once
// Notifications through org.freedesktop.Notifications on the session bus; every call is
// asynchronous and bounded, so a hung server never stalls the main thread.

#include "desktop/Notifier.h"

class DBusNotifier final : public Notifier {
  public:
    QCoro::Task<bool> available() override;
    QCoro::Task<bool> notify(QString title, QString body) override;
};
