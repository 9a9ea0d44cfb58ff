// The floor for `brisel --hook`: the least a hook can do with libdbus. Reads the event from
// standard input, finds the application's bus name owner and hands it the event as Brisel's
// hook does (PostNotification, waiting for the reply), then exits.
#include <dbus/dbus.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void entry(DBusMessageIter* dict, const char* key, const char* value) {
    DBusMessageIter e, v;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, NULL, &e);
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "s", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&e, &v);
    dbus_message_iter_close_container(dict, &e);
}

int main(void) {
    static char input[1 << 20];
    size_t got = 0;
    ssize_t n;
    while (got < sizeof input - 1 && (n = read(STDIN_FILENO, input + got, sizeof input - 1 - got)) > 0)
        got += n;
    input[got] = 0;

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) return 0;
    const char* service = "app.brisel.Brisel";
    DBusMessage* ask = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetNameOwner");
    dbus_message_append_args(ask, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ask, 2000, &error);
    const char* owner = NULL;
    if (!reply || !dbus_message_get_args(reply, NULL, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID)) return 0;

    DBusMessage* post =
        dbus_message_new_method_call(owner, "/app/brisel/Brisel", "app.brisel.Brisel", "PostNotification");
    const char* name = "app.brisel.claude-hook";
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(post, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    entry(&dict, "event", "Notification");
    entry(&dict, "title", "Claude needs you");
    entry(&dict, "message", input);
    dbus_message_iter_close_container(&args, &dict);
    DBusMessage* done = dbus_connection_send_with_reply_and_block(bus, post, 2000, &error);
    if (done) dbus_message_unref(done);
    return 0;
}
