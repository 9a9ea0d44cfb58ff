#include "desktop/x11/X11Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "desktop/x11/XToolkit.h"

#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace {

void openWithDesktop(const QUrl& url) {
    // A URL without a scheme could read as an option to the opener.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

using XToolkit::reply;

bool hasWmState(X11Ewmh::Connection& c, uint32_t window) {
    auto r = reply(xcb_get_property_reply, c.xcb(),
                   xcb_get_property(c.xcb(), 0, window, c.atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    return r && r->type != XCB_NONE;
}

// The application's own window inside a window manager's frame (the one with WM_STATE);
// none when the top-level window holds no client.
std::optional<uint32_t> clientOf(X11Ewmh::Connection& c, uint32_t window, int depth = 0) {
    if (hasWmState(c, window)) return window;
    if (depth == 3) return std::nullopt;
    auto tree = reply(xcb_query_tree_reply, c.xcb(), xcb_query_tree(c.xcb(), window));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (auto found = clientOf(c, children[i], depth + 1)) return found;
    return std::nullopt;
}

bool ours(X11Ewmh::Connection& c, uint32_t window) {
    const auto pid = X11Ewmh::items(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return !pid.empty() && qint64(pid.front()) == qint64(getpid());
}

// The client window that holds the keyboard focus. The window manager may leave
// _NET_ACTIVE_WINDOW empty while one of our panels had the focus, and for a while after it
// gave the focus back; keys still go to the focused window.
std::optional<uint32_t> focusedClient(X11Ewmh::Connection& c) {
    auto focus = reply(xcb_get_input_focus_reply, c.xcb(), xcb_get_input_focus(c.xcb()));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    uint32_t window = focus->focus;
    for (int depth = 0; depth < 8 && window != c.root(); ++depth) {
        if (hasWmState(c, window)) return ours(c, window) ? std::nullopt : std::optional(window);
        auto tree = reply(xcb_query_tree_reply, c.xcb(), xcb_query_tree(c.xcb(), window));
        if (!tree) return std::nullopt;
        // The manager's frame: its client is inside.
        if (tree->parent == c.root()) {
            auto client = clientOf(c, window);
            return client && !ours(c, *client) ? client : std::nullopt;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

// The client window under the pointer.
std::optional<uint32_t> pointedClient(X11Ewmh::Connection& c) {
    auto pointer = reply(xcb_query_pointer_reply, c.xcb(), xcb_query_pointer(c.xcb(), c.root()));
    if (!pointer || pointer->child == XCB_NONE) return std::nullopt;
    auto client = clientOf(c, pointer->child);
    return client && !ours(c, *client) ? client : std::nullopt;
}

std::optional<uint32_t> frontWindow(X11Ewmh::Connection& c) {
    if (auto active = X11Ewmh::activeWindow(c)) return active;
    if (auto focused = focusedClient(c)) return focused;
    // The focus on a window of no client (the window manager's own, after a click it took for
    // itself): the window the user just pointed at.
    return pointedClient(c);
}

} // namespace

X11Workspace::X11Workspace() : connection_(X11Ewmh::Connection::open()) {}

X11Workspace::~X11Workspace() = default;

std::optional<FrontApp> X11Workspace::frontApplication() {
    if (!connection_) return std::nullopt;
    auto window = frontWindow(*connection_);
    if (!window) return std::nullopt;
    const X11Ewmh::WindowInfo info = X11Ewmh::describe(*connection_, *window);
    if (!classes_) classes_ = startupWmClasses(xdgDataDirs());
    return FrontApp{desktopId(info.gtkApplicationId, info.wmClass, *classes_), info.pid, info.local};
}

std::optional<QRect> X11Workspace::frontWindowFrame() {
    if (!connection_) return std::nullopt;
    auto window = frontWindow(*connection_);
    if (!window) return std::nullopt;
    return X11Ewmh::frame(*connection_, *window);
}

std::optional<WindowFrame> X11Workspace::windowAt(QPoint at) {
    if (!connection_) return std::nullopt;
    X11Ewmh::Connection& c = *connection_;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint pixel(qRound(at.x() * ratio), qRound(at.y() * ratio));
    auto tree = reply(xcb_query_tree_reply, c.xcb(), xcb_query_tree(c.xcb(), c.root()));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Asked all at once: one wait for the whole stack.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c.xcb(), children[i]));
        geometries.push_back(xcb_get_geometry(c.xcb(), children[i]));
    }
    std::vector<uint32_t> under;
    for (int i = 0; i < count; ++i) {
        auto a = reply(xcb_get_window_attributes_reply, c.xcb(), attributes[i]);
        auto g = reply(xcb_get_geometry_reply, c.xcb(), geometries[i]);
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const QRect area(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        if (area.contains(pixel)) under.push_back(children[i]);
    }
    // The stack runs bottom to top.
    for (auto it = under.rbegin(); it != under.rend(); ++it) {
        const uint32_t window = clientOf(c, *it).value_or(*it);
        if (ours(c, window)) continue;
        auto frame = X11Ewmh::frame(c, window);
        if (!frame) continue;
        return WindowFrame{window, *frame};
    }
    return std::nullopt;
}

std::optional<QRect> X11Workspace::frameOf(uint64_t window) {
    if (!connection_ || window == 0) return std::nullopt;
    return X11Ewmh::frame(*connection_, uint32_t(window));
}

uint64_t X11Workspace::dragMark() {
    return drags_.dragChanges();
}

void X11Workspace::onApplicationSwitch(std::function<void()> changed) {
    switched_ = std::move(changed);
    if (events_ || !connection_) return;
    lastFront_ = frontApplication();
    events_ = X11Ewmh::ActiveWindowWatch::open([this] { activeWindowChanged(); });
}

void X11Workspace::activeWindowChanged() {
    auto window = X11Ewmh::activeWindow(*connection_);
    // Between two windows the manager may name none for a moment; our panels never count.
    if (!window || ours(*connection_, *window)) return;
    auto front = frontApplication();
    if (!front || front == lastFront_) return;
    lastFront_ = front;
    if (switched_) switched_();
}

void X11Workspace::open(const QUrl& url) {
    openWithDesktop(url);
}

void X11Workspace::reveal(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [absolute](QDBusPendingCallWatcher* w) {
                         // No file manager on the bus: open the folder instead.
                         if (w->isError())
                             openWithDesktop(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
                         w->deleteLater();
                     });
}
