#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus).

#include <QString>

#include <qcoro/qcorotask.h>

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Whether a notification server answers, asked within a short bound.
    virtual QCoro::Task<bool> available() = 0;
    // Shows a notification with the desktop's default sound; whether the server took it.
    // Both texts are plain text.
    virtual QCoro::Task<bool> notify(QString title, QString body) = 0;
};

// No notification server.
class NoNotifier final : public Notifier {
  public:
    QCoro::Task<bool> available() override { co_return false; }
    QCoro::Task<bool> notify(QString, QString) override { co_return false; }
};
