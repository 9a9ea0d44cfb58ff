#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus).

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Whether a notification server answers, asked within a short bound.
    virtual QCoro::Task<bool> available() = 0;
    // Shows a notification with the desktop's default sound; whether the server took it.
    // Both texts are plain text.
    virtual QCoro::Task<bool> notify(QString title, QString body) = 0;

    // A question the user answers with a button of the notification.
    struct Ask {
        // Asking again with the same tag shows the new one in place of the old.
        QString tag;
        QString title;
        QString body;      // shown with the button
        QString bodyAlone; // shown by a server that draws no buttons
        QString button;
        // On the main thread when a person presses the button; at most once a notification.
        std::function<void()> pressed;
    };
    // Shows it until the user answers or closes it; whether the server took it.
    virtual QCoro::Task<bool> ask(Ask ask) = 0;
    // Takes the question of that tag away; its button no longer answers.
    virtual void withdraw(const QString& tag) = 0;
};

// No notification server.
class NoNotifier final : public Notifier {
  public:
    QCoro::Task<bool> available() override { co_return false; }
    QCoro::Task<bool> notify(QString, QString) override { co_return false; }
    QCoro::Task<bool> ask(Ask) override { co_return false; }
    void withdraw(const QString&) override {}
};
