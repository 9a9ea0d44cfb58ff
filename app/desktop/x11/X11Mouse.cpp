// Qt before Xlib: Xlib's macros (Status, None) break Qt's headers.
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#include "desktop/x11/X11Mouse.h"
#include "desktop/x11/XToolkit.h"

#include <X11/extensions/XInput2.h>

#include <chrono>

namespace {

// A steady clock, since click intervals must not jump when the system time is set.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ClickCounter makeCounter() {
    auto* hints = QGuiApplication::styleHints();
    return ClickCounter(hints ? hints->mouseDoubleClickInterval() : 400,
                        hints ? hints->mouseDoubleClickDistance() : 5);
}

// Falls back to 1 without a primary screen, so that location() can always divide by it.
double pixelRatio() {
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

// The handle add() returns; destroying it ends the registration. It holds the map weakly, so it
// may outlive the X11Mouse, and its destructor then does nothing.
class X11Mouse::Monitor : public MouseMonitor {
  public:
    Monitor(int id, std::weak_ptr<std::map<int, Entry>> monitors) : id_(id), monitors_(std::move(monitors)) {}
    ~Monitor() override {
        if (auto m = monitors_.lock()) m->erase(id_);
    }

  private:
    int id_;
    std::weak_ptr<std::map<int, Entry>> monitors_;
};

// Two streams of events meet here: structure events on the root keep tops_ current, and raw button
// events are judged against it before they are reported. The listener is in place before anything
// is requested, and the windows that already exist are read once through track().
X11Mouse::X11Mouse(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : c_(std::move(connection)), keyboard_(std::move(keyboard)),
      monitors_(std::make_shared<std::map<int, Entry>>()), clicks_(makeCounter()) {
    listener_ = c_->addListener([this](XEvent& e) { onEvent(e); });
    // Selected before the windows are read, so no change falls between the two.
    XSelectInput(c_->display(), c_->root(), SubstructureNotifyMask);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(c_->display(), c_->root(), &root, &parent, &kids, &n)) {
        XToolkit::XData<Window> owned(kids);
        for (unsigned i = 0; i < n; ++i)
            track(kids[i]);
    }
    c_->dispatchSoon();
    c_->wantRaw(XI_RawButtonPress, true);
    c_->wantRaw(XI_RawButtonRelease, true);
}

X11Mouse::~X11Mouse() {
    // Undoes what the constructor asked of the server; the listener goes last because it captures
    // this.
    XSelectInput(c_->display(), c_->root(), NoEventMask);
    c_->wantRaw(XI_RawButtonPress, false);
    c_->wantRaw(XI_RawButtonRelease, false);
    c_->removeListener(listener_);
}

// The caller has to keep the returned handle: dropping it at once removes the entry again.
std::unique_ptr<MouseMonitor> X11Mouse::add(MouseEvents events, Handler handler) {
    int id = nextMonitor_++;
    (*monitors_)[id] = Entry{events, std::move(handler)};
    return std::make_unique<Monitor>(id, monitors_);
}

bool X11Mouse::isOurFloating(unsigned long window, bool overrideRedirect) const {
    if (!overrideRedirect) return false;
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none yet.
    for (const QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == window) return true;
    return false;
}

// Reads a root child afresh, at startup or when it is reparented to the root. A window that is
// already gone or is InputOnly is left out. The area includes the border on both sides: width 100
// with border 2 covers 104 pixels.
void X11Mouse::track(unsigned long window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(c_->display(), window, &a) || a.c_class != InputOutput) return;
    tops_[window] = Top{QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width),
                        a.map_state != IsUnmapped, isOurFloating(window, a.override_redirect)};
}

// Climbs from parent to parent until the next one is the root. For a client inside a window
// manager's frame that yields the frame; if a query fails, the last window reached is returned.
unsigned long X11Mouse::topOf(unsigned long window) {
    Window top = window, parent = window, root = 0, *kids = nullptr;
    unsigned n = 0;
    while (parent && parent != c_->root()) {
        top = parent;
        if (!XQueryTree(c_->display(), top, &root, &parent, &kids, &n)) break;
        XToolkit::XData<Window> owned(kids);
    }
    c_->dispatchSoon();
    return top;
}

void X11Mouse::addOwnWindow(uintptr_t windowId) {
    // tops_ knows only children of the root, so the holder is stored with the window; a later
    // ReparentNotify refreshes it.
    own_[windowId] = topOf(windowId);
}
void X11Mouse::removeOwnWindow(uintptr_t windowId) {
    own_.erase(windowId);
}

void X11Mouse::onWindowEvent(const XEvent& e) {
    switch (e.type) {
    case CreateNotify: {
        const XCreateWindowEvent& c = e.xcreatewindow;
        if (c.parent != c_->root()) return;
        // Entered as unmapped, so it cannot match a press until its MapNotify arrives.
        tops_[c.window] = Top{QRect(c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width),
                              false, isOurFloating(c.window, c.override_redirect)};
        return;
    }
    case ConfigureNotify: {
        const XConfigureEvent& c = e.xconfigure;
        if (auto it = tops_.find(c.window); it != tops_.end())
            it->second.area = QRect(c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width);
        return;
    }
    case MapNotify:
    case UnmapNotify:
        if (auto it = tops_.find(e.type == MapNotify ? e.xmap.window : e.xunmap.window); it != tops_.end())
            it->second.mapped = e.type == MapNotify;
        return;
    case DestroyNotify:
        tops_.erase(e.xdestroywindow.window);
        return;
    case ReparentNotify: {
        const XReparentEvent& r = e.xreparent;
        if (r.parent == c_->root()) {
            track(r.window);
        } else {
            // No longer a child of the root, so its coordinates would now be relative to another
            // parent.
            tops_.erase(r.window);
        }
        // An own window that a window manager framed (or let go) lives in another child
        // of the root now.
        if (auto it = own_.find(r.window); it != own_.end()) it->second = topOf(r.window);
        return;
    }
    default:
        return;
    }
}

bool X11Mouse::onOwnWindow(int x, int y) const {
    const auto under = [&](unsigned long window) {
        auto it = tops_.find(window);
        return it != tops_.end() && it->second.mapped && it->second.area.contains(x, y);
    };
    // Registered windows are looked up through the root child that holds them, while floating ones
    // are root children themselves and need no registration.
    for (const auto& [window, top] : own_)
        if (under(top)) return true;
    for (const auto& [window, top] : tops_)
        if (top.ours && under(window)) return true;
    return false;
}

void X11Mouse::report(MouseEvent event, int clicks) {
    // The handlers are copied first, because one that destroys its monitor erases from the map
    // being walked. A handler dropped by an earlier one in this round still gets this event.
    std::vector<Handler> run;
    for (const auto& [id, m] : *monitors_)
        if (m.events & event) run.push_back(m.handler);
    for (auto& h : run)
        h(event, clicks); // a handler may drop monitors
}

void X11Mouse::onEvent(XEvent& e) {
    if (e.type != GenericEvent) {
        onWindowEvent(e);
        return;
    }
    if (e.type != GenericEvent || e.xcookie.extension != c_->xiOpcode() || !e.xcookie.data) return;
    int type = e.xcookie.evtype;
    if (type != XI_RawButtonPress && type != XI_RawButtonRelease) return;
    const auto* raw = static_cast<XIRawEvent*>(e.xcookie.data);
    const int button = raw->detail;
    bool press = type == XI_RawButtonPress;
    // 1 left, 3 right, 4 to 7 the wheel (its presses only); the middle button is not watched.
    if (button != 1 && button != 3 && !(press && button >= 4 && button <= 7)) return;
    if (monitors_->empty()) return;
    if (!press) {
        // The release belongs to a press on our own window and is swallowed with it, even if the
        // pointer has since left that window.
        if (pressedOnOwn_.erase(button)) return;
        if (button == 1) report(leftUp, clicks_.count());
        return;
    }
    // The pointer has not moved between the press and its report unless the user moves
    // it within those milliseconds; the windows are the ones the press met.
    const PointerState at = queryPointer();
    const int x = at.x, y = at.y;
    bool own = onOwnWindow(x, y);
    // Counted before the own-window test, so presses on our windows also enter the click count
    // that leftUp reports.
    if (button == 1) clicks_.press(nowMs(), x, y);
    if (own) {
        // Wheel buttons stay out: their releases are filtered above, so nothing would take them
        // out of the set again.
        if (button <= 3) pressedOnOwn_.insert(button);
        return;
    }
    if (button == 1) leftDownTime_ = uint32_t(raw->time);
    // Presses carry a click count of 0; the real count comes with leftUp.
    report(button == 1 ? leftDown : button == 3 ? rightDown : scrollWheel, 0);
}

X11Mouse::PointerState X11Mouse::queryPointer() {
    Window root = 0, child = 0;
    PointerState state;
    int wx = 0, wy = 0;
    XQueryPointer(c_->display(), c_->root(), &root, &child, &state.x, &state.y, &wx, &wy, &state.mask);
    c_->dispatchSoon();
    return state;
}

QPoint X11Mouse::location() {
    const PointerState state = queryPointer();
    double r = pixelRatio();
    // From X pixels to Qt's units by the primary screen's ratio, cutting off fractions: 301 at
    // ratio 2 becomes 150.
    return QPoint(int(state.x / r), int(state.y / r));
}

bool X11Mouse::anyButtonPressed() {
    return queryPointer().mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

Mods X11Mouse::modifiers() {
    // The low eight bits are modifiers and the buttons start at bit 8: 0x104, the left button with
    // Control, becomes 0x04.
    return keyboard_->fromXMask(queryPointer().mask & 0xff);
}
