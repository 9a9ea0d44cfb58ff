// Qt before Xlib: Xlib's macros (Status, None) break Qt's headers.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "desktop/x11/XConnection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace {

// Xlib has one error handler per process. Ours logs errors on our connections instead of
// exiting, and hands every other connection's errors to the handler that was there.
std::vector<XConnection*> connections;
XErrorHandler previousHandler = nullptr;

} // namespace

int XConnection::errorHandler(Display* d, XErrorEvent* e) {
    for (auto* c : connections)
        if (c->dpy_ == d) {
            c->onError(*e);
            return 0;
        }
    return previousHandler ? previousHandler(d, e) : 0;
}

void XConnection::onError(const XErrorEvent& e) {
    auto it = pendingGrabs_.find(e.serial);
    if (it != pendingGrabs_.end()) {
        refused_.push_back(it->second);
        return;
    }
    char text[128] = {};
    XGetErrorText(dpy_, e.error_code, text, sizeof text);
    qWarning().noquote() << "Brisel: X error on the keys connection:" << text << "request"
                         << int(e.request_code);
}

Result<std::shared_ptr<XConnection>, QString> XConnection::open() {
    const auto fail = [](const char* reason) { return QString::fromUtf8(reason); };
    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("no X display to open");
    std::shared_ptr<XConnection> c(new XConnection);
    c->dpy_ = d;
    c->root_ = DefaultRootWindow(d);
    if (connections.empty()) previousHandler = XSetErrorHandler(&XConnection::errorHandler);
    connections.push_back(c.get());

    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &c->xiOpcode_, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success || major * 100 + minor < 202)
        return fail("the X server lacks XInput 2.2, so keys and mouse cannot be watched");
    int xtEvent = 0, xtError = 0, xtMajor = 0, xtMinor = 0;
    if (!XTestQueryExtension(d, &xtEvent, &xtError, &xtMajor, &xtMinor))
        return fail("the X server lacks XTest, so keys cannot be sent");
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(d, &xkbOpcode, &c->xkbEventBase_, &xkbError, &xkbMajor, &xkbMinor))
        return fail("the X server lacks XKB, so keys cannot be read");

    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (info[i].use == XISlaveKeyboard && std::strstr(info[i].name, "XTEST"))
                c->xtestKeyboard_ = info[i].deviceid;
        XIFreeDeviceInfo(info);
    }

    c->notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    XConnection* self = c.get();
    QObject::connect(c->notifier_.get(), &QSocketNotifier::activated, [self] { self->dispatch(); });
    // A reply read for some call may have queued events without the socket showing data.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        c->aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                            [self] { self->dispatch(); });
    return c;
}

XConnection::~XConnection() {
    QObject::disconnect(aboutToBlock_);
    notifier_.reset();
    if (dpy_) {
        for (const auto& [k, n] : grabs_)
            XUngrabKey(dpy_, int(k.keycode), k.mask, root_);
        XCloseDisplay(dpy_);
    }
    std::erase(connections, this);
    if (connections.empty()) XSetErrorHandler(previousHandler);
}

int XConnection::addListener(Listener listener) {
    listeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void XConnection::removeListener(int id) {
    listeners_.erase(id);
}

void XConnection::wantRaw(int xiEvent, bool on) {
    int& users = rawUsers_[xiEvent];
    users += on ? 1 : -1;
    if (users < 0) users = 0;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const auto& [e, n] : rawUsers_)
        if (n > 0) XISetMask(bits, e);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(dpy_, root_, &mask, 1);
    flush();
}

std::vector<bool> XConnection::grabKeys(const std::vector<KeyMask>& keys) {
    std::vector<bool> granted(keys.size(), true);
    if (keys.empty()) return granted;
    XSync(dpy_, False); // errors of earlier requests are not ours to count
    refused_.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        pendingGrabs_[NextRequest(dpy_)] = i;
        XGrabKey(dpy_, int(keys[i].keycode), keys[i].mask, root_, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(dpy_, False);
    pendingGrabs_.clear();
    for (size_t i : refused_)
        granted[i] = false;
    refused_.clear();
    for (size_t i = 0; i < keys.size(); ++i)
        if (granted[i]) ++grabs_[keys[i]];
    dispatchSoon();
    return granted;
}

void XConnection::ungrabKeys(const std::vector<KeyMask>& keys) {
    for (const auto& k : keys) {
        auto it = grabs_.find(k);
        if (it == grabs_.end()) continue;
        if (--it->second == 0) {
            XUngrabKey(dpy_, int(k.keycode), k.mask, root_);
            grabs_.erase(it);
        }
    }
    // Once released, the combination is free for the next program: wait for the server.
    XSync(dpy_, False);
    dispatchSoon();
}

std::vector<XConnection::KeyMask> XConnection::liftGrabs(unsigned keycode) {
    std::vector<KeyMask> lifted;
    for (const auto& [k, n] : grabs_)
        if (k.keycode == keycode) {
            XUngrabKey(dpy_, int(k.keycode), k.mask, root_);
            lifted.push_back(k);
        }
    return lifted;
}

void XConnection::restoreGrabs(const std::vector<KeyMask>& lifted) {
    // Asynchronous on purpose: the key was ours a moment ago, and a refusal now only means
    // the bar key reaches its window.
    for (const auto& k : lifted)
        XGrabKey(dpy_, int(k.keycode), k.mask, root_, False, GrabModeAsync, GrabModeAsync);
    flush();
}

void XConnection::dispatchSoon() {
    if (dispatchScheduled_) return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this] {
            dispatchScheduled_ = false;
            dispatch();
        },
        Qt::QueuedConnection);
}

void XConnection::dispatch() {
    if (dispatching_) return; // a listener's round trip queued more; the outer loop takes it
    dispatching_ = true;
    // XPending, not the queue length: xcb may have read events while writing, into a
    // queue of its own that neither the socket nor Xlib's count shows.
    while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        bool cookie =
            e.type == GenericEvent && e.xcookie.extension == xiOpcode_ && XGetEventData(dpy_, &e.xcookie);
        // Copy the ids: a listener may remove itself or another.
        std::vector<int> ids;
        for (const auto& [id, l] : listeners_)
            ids.push_back(id);
        for (int id : ids) {
            auto it = listeners_.find(id);
            if (it != listeners_.end()) it->second(e);
        }
        if (cookie) XFreeEventData(dpy_, &e.xcookie);
    }
    dispatching_ = false;
}
