#pragma once
// Reading other clients' windows: the active window, its process, class and frame.
// Over xcb with checked replies, so that a window that vanishes meanwhile gives an empty
// answer instead of an X error.

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;
namespace XToolkit {
class Atoms;
}

namespace X11Ewmh {

// One connection of our own to the display; closed with the object.
class Connection {
  public:
    // Null when no display can be opened.
    static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    uint32_t root() const { return rootWindow_; }
    int screenNumber() const { return screen_; }
    uint32_t atom(const char* name);

  private:
    Connection(xcb_connection_t* c, uint32_t root, int screen);
    xcb_connection_t* c_;
    uint32_t rootWindow_;
    int screen_;
    std::unique_ptr<XToolkit::Atoms> atoms_;
};

// Calls `changed` whenever the window manager names another active window. The root's
// property changes arrive on a connection of their own, so that replies read on another
// never hold them back; woken by the server only.
class ActiveWindowWatch {
  public:
    // Null when no display can be opened.
    static std::unique_ptr<ActiveWindowWatch> open(std::function<void()> changed);
    ~ActiveWindowWatch();

  private:
    ActiveWindowWatch(std::unique_ptr<Connection> events, std::function<void()> changed);
    void read();

    std::unique_ptr<Connection> events_;
    std::function<void()> changed_;
    uint32_t active_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

struct WindowInfo {
    uint32_t window = 0;
    qint64 pid = 0;
    // Its process is known on this host: WM_CLIENT_MACHINE names this host (or nothing),
    // and the pid it names (if any) is alive and is the client that made the window. A
    // window another host's program shows here (ssh -X) names a pid that means nothing.
    bool local = true;
    QString wmClass;          // the class part of WM_CLASS
    QString gtkApplicationId; // _GTK_APPLICATION_ID
};

// The window the window manager calls active; none without one.
std::optional<uint32_t> activeWindow(Connection& c);
WindowInfo describe(Connection& c, uint32_t window);
// WM_CLIENT_MACHINE against this host's name ("" counts as this host; short and full names
// match).
bool sameHost(const QByteArray& clientMachine, const QByteArray& host);
// Whether a window's process is known here: on this host, and the pid it names (if any)
// alive and the one the server says made it (when the server can tell).
bool isLocal(const QByteArray& clientMachine, const QByteArray& host, qint64 pid, bool pidAlive,
             std::optional<qint64> creator);
// The window's frame in root coordinates, decorations included (_NET_FRAME_EXTENTS).
std::optional<QRect> frame(Connection& c, uint32_t window);
// A property of 32-bit items (windows, atoms, cardinals); empty when it is missing or of
// another type or format.
std::vector<uint32_t> items(Connection& c, uint32_t window, const char* name, uint32_t type);
// Whether a compositing manager runs on the screen.
bool compositing(Connection& c);
// Whether the server has the extension.
bool hasExtension(Connection& c, const char* name);

} // namespace X11Ewmh
