#pragma once
// The system tray of an X11 desktop: the owner of _NET_SYSTEM_TRAY_S<screen>, found again on
// each MANAGER announcement and lost with its window, with its _NET_SYSTEM_TRAY_COLORS; and
// a StatusNotifierWatcher on the session bus once a host has registered with it (Qt asks
// the same of it before it shows a StatusNotifierItem). Events come on a connection of our
// own, read when the server sends them.

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>

#include "desktop/TrayHost.h"

class QSocketNotifier;
namespace X11Ewmh {
class Connection;
}

class X11TrayHost final : public TrayHost {
    Q_OBJECT
  public:
    // Null without a display. The bus is asked once, waiting at most `limit`.
    static std::unique_ptr<X11TrayHost> open(QDBusConnection bus = QDBusConnection::sessionBus(),
                                             int limitMs = 500);
    ~X11TrayHost() override;

    bool present() const override { return manager_ != 0 || statusHost_; }
    std::optional<QColor> foreground() const override { return foreground_; }
    // The XEmbed tray's window, 0 without one.
    uint32_t manager() const { return manager_; }

  private Q_SLOTS:
    void hostRegistered();

  private:
    X11TrayHost(std::unique_ptr<X11Ewmh::Connection> c, QDBusConnection bus);
    void read();
    // The selection's owner now, watched, and its colours; whether either moved.
    bool findManager();
    bool readColors();
    void askStatusHost();
    void setStatusHost(bool on);

    std::unique_ptr<X11Ewmh::Connection> c_;
    std::unique_ptr<QSocketNotifier> notifier_;
    uint32_t selection_ = 0;
    uint32_t managerAtom_ = 0;
    uint32_t colorsAtom_ = 0;
    uint32_t manager_ = 0;
    std::optional<QColor> foreground_;
    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    bool statusHost_ = false;
    int asks_ = 0; // only the newest answer of the bus counts
};
