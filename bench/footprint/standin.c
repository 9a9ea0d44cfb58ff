// The stand-in application for the hook comparison: owns Brisel's bus name and takes every
// PostNotification with an empty reply, as the running application does. Prints "ready"
// once it owns the name; ends when its standard input closes.
#include <dbus/dbus.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) return 1;
    if (dbus_bus_request_name(bus, "app.brisel.Brisel", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 1;
    printf("ready\n");
    fflush(stdout);
    int fd = -1;
    dbus_connection_get_unix_fd(bus, &fd);
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        dbus_connection_read_write(bus, 0);
        DBusMessage* m;
        while ((m = dbus_connection_pop_message(bus))) {
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL && !dbus_message_get_no_reply(m)) {
                DBusMessage* r = dbus_message_is_method_call(m, "app.brisel.Brisel", "PostNotification")
                                     ? dbus_message_new_method_return(m)
                                     : dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
                dbus_connection_send(bus, r, NULL);
                dbus_message_unref(r);
            }
            dbus_message_unref(m);
        }
        dbus_connection_flush(bus);
        poll(fds, 2, -1);
        if (fds[1].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) return 0;
        }
    }
}
