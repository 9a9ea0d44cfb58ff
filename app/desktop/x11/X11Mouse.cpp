// Qt before Xlib: Xlib's macros (Status, None) break Qt's headers.
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include "desktop/x11/X11Mouse.h"
#include "desktop/x11/XToolkit.h"

#include <X11/extensions/XInput2.h>

#include <chrono>

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ClickCounter makeCounter() {
    auto* hints = QGuiApplication::styleHints();
    return ClickCounter(hints ? hints->mouseDoubleClickInterval() : 400,
                        hints ? hints->mouseDoubleClickDistance() : 5);
}

double pixelRatio() {
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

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

X11Mouse::X11Mouse(std::shared_ptr<XConnection> connection, std::shared_ptr<X11Keyboard> keyboard)
    : c_(std::move(connection)), keyboard_(std::move(keyboard)),
      monitors_(std::make_shared<std::map<int, Entry>>()), clicks_(makeCounter()) {
    listener_ = c_->addListener([this](XEvent& e) { onEvent(e); });
    c_->wantRaw(XI_RawButtonPress, true);
    c_->wantRaw(XI_RawButtonRelease, true);
}

X11Mouse::~X11Mouse() {
    c_->wantRaw(XI_RawButtonPress, false);
    c_->wantRaw(XI_RawButtonRelease, false);
    c_->removeListener(listener_);
}

std::unique_ptr<MouseMonitor> X11Mouse::add(MouseEvents events, Handler handler) {
    int id = nextMonitor_++;
    (*monitors_)[id] = Entry{events, std::move(handler)};
    return std::make_unique<Monitor>(id, monitors_);
}

void X11Mouse::addOwnWindow(uintptr_t windowId) {
    own_.insert(windowId);
}
void X11Mouse::removeOwnWindow(uintptr_t windowId) {
    own_.erase(windowId);
}

bool X11Mouse::overOwnWindow(int* x, int* y) {
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    bool found = XQueryPointer(c_->display(), c_->root(), &root, &child, x, y, &wx, &wy, &mask);
    c_->dispatchSoon();
    if (!found) return false;
    if (own_.empty() || !child) return false;
    if (own_.contains(child)) return true;
    // A window manager may have framed our window: compare the frames of ours.
    for (unsigned long w : own_) {
        Window r = 0, parent = w, *kids = nullptr;
        unsigned n = 0;
        Window top = w;
        while (parent && parent != c_->root()) {
            top = parent;
            if (!XQueryTree(c_->display(), top, &r, &parent, &kids, &n)) break;
            XToolkit::XData<Window> owned(kids);
        }
        if (top == child) return true;
    }
    return false;
}

void X11Mouse::report(MouseEvent event, int clicks) {
    std::vector<Handler> run;
    for (const auto& [id, m] : *monitors_)
        if (m.events & event) run.push_back(m.handler);
    for (auto& h : run)
        h(event, clicks); // a handler may drop monitors
}

void X11Mouse::onEvent(XEvent& e) {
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
        if (pressedOnOwn_.erase(button)) return;
        if (button == 1) report(leftUp, clicks_.count());
        return;
    }
    int x = 0, y = 0;
    bool own = overOwnWindow(&x, &y);
    if (button == 1) clicks_.press(nowMs(), x, y);
    if (own) {
        if (button <= 3) pressedOnOwn_.insert(button);
        return;
    }
    if (button == 1) leftDownTime_ = uint32_t(raw->time);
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
    return QPoint(int(state.x / r), int(state.y / r));
}

bool X11Mouse::anyButtonPressed() {
    return queryPointer().mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

Mods X11Mouse::modifiers() {
    return keyboard_->fromXMask(queryPointer().mask & 0xff);
}
