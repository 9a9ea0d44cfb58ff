#pragma once
// The front application and its identity, and handing URLs and files to the desktop.

#include <QRect>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// A top-level window and its frame (decorations included, global screen coordinates).
struct WindowFrame {
    uint64_t window = 0;
    QRect frame;
    bool operator==(const WindowFrame&) const = default;
};

// One window of the window manager's client list, as the settings' application menus see it.
struct ClientWindow {
    QString appId; // the desktop-file id, by the same rule as the front application's
    qint64 pid = 0;
    bool normal = true; // its type is normal (or it has none)
    bool skipsTaskbar = false;
    bool operator==(const ClientWindow&) const = default;
};

struct FrontApp {
    // The desktop-file id ("org.gnome.TextEditor", "code"), without ".desktop".
    QString id;
    qint64 pid = 0;
    // Its process is known on this host (X11Ewmh::WindowInfo::local): otherwise its id and
    // pid may be another host's, and neither tells what the window is.
    bool local = true;
    bool operator==(const FrontApp&) const = default;
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    virtual std::optional<FrontApp> frontApplication() = 0;
    // The front window with its decorations, in global screen coordinates.
    virtual std::optional<QRect> frontWindowFrame() = 0;
    // The top-level window under a point (global, device-independent), our own panels
    // passed over; none over the bare desktop.
    virtual std::optional<WindowFrame> windowAt(QPoint at) = 0;
    // That window's frame now; none once it is gone.
    virtual std::optional<QRect> frameOf(uint64_t window) = 0;
    // Counts the owner changes of the drag-and-drop selection: a mark that moved between
    // mouse-down and mouse-up means something was dragged.
    virtual uint64_t dragMark() = 0;
    // Called when another application becomes the active one; "no window" and our own
    // panels do not count. One handler; a later call replaces it.
    virtual void onApplicationSwitch(std::function<void()> changed) = 0;
    // Hands a URL to the desktop's handler; the outcome is not examined. A URL without a
    // scheme opens nothing.
    virtual void open(const QUrl& url) = 0;
    // Shows the file selected in the file manager (its folder when none answers).
    virtual void reveal(const QString& path) = 0;
    // The windows of the window manager's client list, in its order.
    virtual std::vector<ClientWindow> clientWindows() = 0;

    // The desktop-file id of an application from what its window says about itself:
    // the GTK application id, else the entry whose StartupWMClass is the WM_CLASS class,
    // else that class in lower case.
    static QString desktopId(const QString& gtkApplicationId, const QString& wmClass,
                             const std::map<QString, QString>& idByStartupWmClass);
    // StartupWMClass to desktop-file id for the entries under the XDG data folders
    // (earlier folders win, as they do for the desktop).
    static std::map<QString, QString> startupWmClasses(const QStringList& dataDirs);
    static QStringList xdgDataDirs();
};
