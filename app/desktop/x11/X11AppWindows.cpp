#include "desktop/AppWindows.h"

#include <cstdlib>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Xlib would print errors to standard error; the hook process must stay silent.
int silentErrors(Display*, XErrorEvent*) {
    return 0;
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct XFreer {
    void operator()(unsigned char* p) const { XFree(p); }
};
using XData = std::unique_ptr<unsigned char, XFreer>;

// One property of 32-bit items; `count` receives how many.
XData property(Display* d, Window w, Atom name, Atom type, unsigned long& count) {
    Atom actualType = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    if (XGetWindowProperty(d, w, name, 0, 65536, False, type, &actualType, &format, &count, &after, &data) !=
            Success ||
        format != 32) {
        if (data) XFree(data);
        count = 0;
        return nullptr;
    }
    return XData(data);
}

} // namespace

std::set<pid_t> AppWindows::regularApplicationPids() {
    std::set<pid_t> pids;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return pids;
    auto oldHandler = XSetErrorHandler(silentErrors);
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(name));
    if (!d) {
        XSetErrorHandler(oldHandler);
        return pids;
    }
    Display* dpy = d.get();
    const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom wmType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    const Atom normal = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);

    unsigned long count = 0;
    XData list = property(dpy, DefaultRootWindow(dpy), clientList, XA_WINDOW, count);
    const auto* windows = reinterpret_cast<const unsigned long*>(list.get());
    for (unsigned long i = 0; i < count; ++i) {
        unsigned long n = 0;
        // A window without a type counts as normal, as window managers treat it.
        XData types = property(dpy, windows[i], wmType, XA_ATOM, n);
        if (types && n > 0 && reinterpret_cast<const unsigned long*>(types.get())[0] != normal) continue;
        XData p = property(dpy, windows[i], wmPid, XA_CARDINAL, n);
        if (p && n > 0) pids.insert(static_cast<pid_t>(reinterpret_cast<const unsigned long*>(p.get())[0]));
    }
    d.reset();
    XSetErrorHandler(oldHandler);
    return pids;
}
