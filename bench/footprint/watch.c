// Watches the display and the session bus for bench/footprint.sh and prints one line per
// event of interest, stamped with CLOCK_MONOTONIC nanoseconds:
//   <ns> map <window>     a window with _XEMBED_INFO was mapped inside another (a tray host)
//   <ns> name <name>      a well-known bus name was taken
//   <ns> file <name>      a file was created in the folder given as the first argument
// It prints "ready" once it watches everything, and ends when its standard input closes.
#include <dbus/dbus.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

// The LL constant makes the multiplication 64 bits wide: 2 s and 5 ns give 2000000005.
static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The 0 asks the server to create the atom if it does not exist yet, so the id is valid even
// before any tray program has run. A failed request gives XCB_NONE.
static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

// Only the reply's type matters: it is XCB_NONE when the property is absent. A window that is
// already gone gives no reply and counts as not having it.
static int hasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t a) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), NULL);
    int has = r && r->type != XCB_NONE;
    free(r);
    return has;
}

int main(int argc, char** argv) {
    xcb_connection_t* x = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(x)) return 1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_atom_t xembed = atom(x, "_XEMBED_INFO");
    // On the root window this mask reports the creation of its direct children, the top-level
    // windows.
    uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(x);

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) return 1;
    // Passing an error makes the call wait for the bus to answer, so the rule is in force before
    // "ready" is printed.
    dbus_bus_add_match(bus, "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'", &error);
    int busFd = -1;
    dbus_connection_get_unix_fd(bus, &busFd);

    // Non-blocking, because the loop below reads until nothing is left and would otherwise hang on
    // its last read.
    int files = inotify_init1(IN_NONBLOCK);
    if (argc > 1) inotify_add_watch(files, argv[1], IN_CREATE);

    printf("ready\n");
    fflush(stdout);
    struct pollfd fds[4] = {{xcb_get_file_descriptor(x), POLLIN, 0},
                            {busFd, POLLIN, 0},
                            {files, POLLIN, 0},
                            {STDIN_FILENO, POLLIN, 0}};
    // Each round empties all sources before it polls. Both libraries may already hold events read
    // from their sockets, and poll would not wake for those.
    for (;;) {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(x))) {
            const long long t = now();
            // Drops the top bit, which marks events sent by another client.
            const int type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // A new top-level window: its own map and reparent events from now on.
                const xcb_create_notify_event_t* c = (const xcb_create_notify_event_t*)e;
                uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(x, c->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(x);
            } else if (type == XCB_MAP_NOTIFY) {
                const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
                // A top-level window's map is also reported through the root, with `event` set to
                // the root. Keeping only the window's own report avoids a double and still works
                // after the window has moved into a tray.
                if (m->event == m->window) {
                    xcb_query_tree_reply_t* tree =
                        xcb_query_tree_reply(x, xcb_query_tree(x, m->window), NULL);
                    const int embedded = tree && tree->parent != root;
                    free(tree);
                    if (embedded && hasProperty(x, m->window, xembed)) printf("%lld map %u\n", t, m->window);
                }
            }
            free(e);
        }
        if (xcb_connection_has_error(x)) return 1;
        dbus_connection_read_write(bus, 0);
        DBusMessage* msg;
        while ((msg = dbus_connection_pop_message(bus))) {
            // The strings point into the message, so they are printed before it is released.
            // Unique names such as ":1.42" are skipped, and an empty new owner means the name was
            // given up.
            const char *name = NULL, *old = NULL, *owner = NULL;
            if (dbus_message_is_signal(msg, "org.freedesktop.DBus", "NameOwnerChanged") &&
                dbus_message_get_args(msg, NULL, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old,
                                      DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) &&
                name[0] != ':' && owner[0])
                printf("%lld name %s\n", now(), name);
            dbus_message_unref(msg);
        }
        char buffer[4096];
        ssize_t n;
        while ((n = read(files, buffer, sizeof buffer)) > 0) {
            const long long t = now();
            for (char* p = buffer; p < buffer + n;) {
                const struct inotify_event* ev = (const struct inotify_event*)p;
                if (ev->len) printf("%lld file %s\n", t, ev->name);
                // Records vary in length: the fixed part is followed by `len` bytes of padded
                // name.
                p += sizeof(struct inotify_event) + ev->len;
            }
        }
        // Sends the lines out before waiting, since output to a pipe is buffered.
        fflush(stdout);
        if (poll(fds, 4, -1) < 0) continue;
        if (fds[3].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) return 0;
        }
    }
}
