#pragma once
// A notification server on the test's session bus: it owns org.freedesktop.Notifications,
// records what it is asked to show and, as a person at a server that draws buttons would,
// presses a notification's button (ActionInvoked, then NotificationClosed, from the name's
// owner).

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // With `buttons`, the server announces the "actions" capability.
    explicit NotificationServer(bool buttons = false) : buttons_(buttons) {}
    // False when another server holds the name already.
    bool start();
    ~NotificationServer() override;

    struct Shown {
        uint id = 0;
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout = -1;
        uint replaced = 0;
        bool open = true;
    };
    std::vector<Shown> shown;
    // The one shown with that id, null without one.
    Shown* find(uint id);
    // A press of the button `key` of notification `id`, from `bus` (the owner's by default);
    // the owner's press closes it too, unless `stays`.
    void press(uint id, const QString& key, QDBusConnection bus = QDBusConnection::sessionBus(),
               bool stays = false);

  public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);

  private:
    void closed(uint id, uint reason);
    bool buttons_;
    bool registered_ = false;
    uint next_ = 0;
};
