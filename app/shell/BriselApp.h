#pragma once
// The tray application: made once by the entry, it owns the application (shell/App: the
// Linux services, the model and every component), the tray icon with its menu, the window
// hub and the one-instance socket, and it quits
// through the normal Qt teardown (on the menu's Quit or on SIGTERM, SIGINT or SIGHUP).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
class QWidget;
class TrayHost;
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
    // kClipboardWait), so the user's clipboard comes back first. The log says why, once:
    // "Brisel: quitting (SIGTERM)".
    void quit(const QString& why);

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
    static bool lightPalette();
    // Makes the tray icon once a tray runs; Qt settles on the kind of icon when it is made.
    void dock();
    // The tray's own window keeps a one-pixel icon, not the application's, and its repaints
    // are watched for the panel behind it. Qt makes that window anew whenever a tray
    // announces itself (a late panel, a restarted one): each new one is looked after too.
    void keepOwnIcon();
    // The glyph's colour as the tray, the panel's pixels or the palette give it now.
    QColor inkNow() const;
    // The glyph drawn again when that colour changed.
    void followPanel();
    // The panel's colour behind the glyph on screen now.
    void readPanel();
    TrayMenu::Input menuInput() const;
    void rebuildMenu();
    void choose(const TrayMenu::Item& item);
    // Takes the application's well-known name on the session bus; a failure is only logged.
    void takeBusName();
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
    // The desktop's tray, where one can be watched.
    std::unique_ptr<TrayHost> trayHost_;
    QSystemTrayIcon* tray_ = nullptr;
    // The tray icon's window, and the glyph's colour and the panel's as last seen.
    QPointer<QWidget> trayWindow_;
    QColor ink_;
    std::optional<QColor> panel_;
    // Reads the panel a moment after the icon was drawn, once the pixels are on screen.
    QTimer panelCheck_;
    QTimer pauseEnd_;
    // What the menu shows of the accessibility bus.
    BusReading* bus_ = nullptr;
    bool quitting_ = false;
    QSocketNotifier* signals_ = nullptr;
};
