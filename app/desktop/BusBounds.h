#pragma once
// The largest message each D-Bus connection of ours takes. libdbus reads a message's
// declared length from its header first and ends the connection when it is past the bound,
// before any of the body is read; without one it takes messages of 128 MiB, held whole, on
// every connection any client of the bus can write to.

#include <QDBusConnection>

typedef struct DBusConnection DBusConnection;

namespace BusBounds {

// The session bus carries the tray icon, notifications, the keyring and the task lists:
// none of their messages comes near this.
inline constexpr long kMostSessionMessage = 16L << 20;
// The accessibility bus and each application's own connection: a selection the bar can use
// (2^20 characters, at most 4 MiB in UTF-8) and its neighbours fit; a longer reply could only
// be dropped after it had arrived.
inline constexpr long kMostAccessibilityMessage = 8L << 20;

// Sets the bound; false when there is no connection.
bool limit(DBusConnection* connection, long most);
bool limit(const QDBusConnection& connection, long most);

} // namespace BusBounds
