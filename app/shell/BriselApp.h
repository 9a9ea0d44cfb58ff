#pragma once
// The tray application: made once by the entry, it owns the application (shell/App: the
// Linux services, the model and every component), the tray icon with its menu, the window
// hub and the one-instance socket, and it quits
// through the normal Qt teardown (on the menu's Quit or on SIGTERM, SIGINT or SIGHUP).

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "model/Services.h"
#include "shell/TrayMenu.h"

class App;
class BriselModel;
class BusReading;
class Clipboard;
class Instance;
class LinuxServices;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;
class Windows;

class BriselApp : public QObject, public AppIcon {
    Q_OBJECT
  public:
    // The tray mode of the executable: one clear line and status 1 without a display, status
    // 0 after asking a running instance for its settings window.
    static int main(int argc, char** argv);

    BriselApp(std::unique_ptr<LinuxServices> linux, std::unique_ptr<Instance> instance);
    ~BriselApp() override;

    void set(Style style) override;
    // The application's start-up steps, then the first run for a new user.
    void start();
    // Leaves the event loop once no clipboard borrow is in progress (waiting at most
    // kClipboardWait), so the user's clipboard comes back first.
    void quit();

    Windows& windows() { return *windows_; }
    BriselModel& model();
    App& app() { return *app_; }

    static constexpr std::chrono::milliseconds kClipboardWait{1500};
    // Calls `done` once `clipboard` is not busy, or after `limit`; at once when it is free.
    static void afterBorrow(const Clipboard* clipboard, std::chrono::milliseconds limit, QObject* context,
                            std::function<void()> done);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool lightPanel();
    // The tray's own window keeps a one-pixel icon, not the application's.
    static void keepOwnIcon();
    TrayMenu::Input menuInput() const;
    void rebuildMenu();
    void choose(const TrayMenu::Item& item);
    // Turns the accessibility bus on; the menu shows its answer.
    QCoro::Task<> turnBusOn();
    // The one clipboard every borrower shares: the services'.
    const Clipboard* borrowingClipboard() const;
    void watchSignals();

    std::unique_ptr<Instance> instance_;
    std::unique_ptr<App> app_;
    // Shorthand for app_->model().
    BriselModel* model_ = nullptr;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* tray_ = nullptr;
    QTimer pauseEnd_;
    // What the menu shows of the accessibility bus.
    BusReading* bus_ = nullptr;
    bool quitting_ = false;
    QSocketNotifier* signals_ = nullptr;
};
