/*
 * Asks the window manager to bring a process's window to the front: it reads the root window's
 * client list, picks the first client whose process id matches, and sends the root a request
 * naming that window. The display connection lasts for one call.
 */
#include "desktop/ActivateApp.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

struct Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The first `count` longs of a window's property, or none.
std::unique_ptr<unsigned char, int (*)(void*)> longs(Display* d, Window w, Atom name, Atom type,
                                                     unsigned long& count) {
    Atom actual = 0;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    // Xlib hands format 32 items back as C longs, 8 bytes each on 64-bit Linux, so callers index
    // by unsigned long. The 4096 counts 32-bit units, hence at most 4096 windows.
    if (XGetWindowProperty(d, w, name, 0, 4096, False, type, &actual, &format, &count, &after, &data) != Success ||
        format != 32)
        count = 0;
    return {data, XFree};
}

} // namespace

// True means the request was sent, not that the window manager obeyed.
bool ActivateApp::activate(pid_t pid) {
    if (pid <= 0) return false;
    const std::unique_ptr<Display, Closer> d(XOpenDisplay(nullptr));
    if (!d) return false;
    Display* dpy = d.get();
    const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    unsigned long n = 0;
    const auto clients = longs(dpy, DefaultRootWindow(dpy), clientList, XA_WINDOW, n);
    if (!clients) return false;
    const auto* windows = reinterpret_cast<const unsigned long*>(clients.get());
    for (unsigned long i = 0; i < n; ++i) {
        unsigned long m = 0;
        const auto owner = longs(dpy, Window(windows[i]), wmPid, XA_CARDINAL, m);
        // An empty property can still give a non-null pointer, so the count is tested before item
        // 0 is read.
        if (!owner || m < 1 || pid_t(reinterpret_cast<const unsigned long*>(owner.get())[0]) != pid) continue;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(windows[i]);
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // from a pager-like tool: the user asked for it
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(dpy);
        return true;
    }
    return false;
}
