#include "desktop/BusBounds.h"

#include <dbus/dbus.h>

bool BusBounds::limit(DBusConnection* connection, long most) {
    if (!connection) return false;
    if (dbus_connection_get_max_message_size(connection) != most)
        dbus_connection_set_max_message_size(connection, most);
    return true;
}

bool BusBounds::limit(const QDBusConnection& connection, long most) {
    // Qt reaches the bus through libdbus; its connection is this one.
    return connection.isConnected() &&
           limit(static_cast<DBusConnection*>(connection.internalPointer()), most);
}
