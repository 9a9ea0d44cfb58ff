#pragma once
// The session-bus protocol between the `--hook` process and the running application.
// The application owns kService; a hook process sends its event to that owner with the
// method kPost, and the owner answers permission requests with the signal kSignal. Both
// carry the notification name and its user information, so the names and keys stay those
// of the hook and decision notifications.

#include <array>
#include <string_view>

namespace HookProtocol {

inline constexpr const char* kService = "app.brisel.Brisel";
inline constexpr const char* kPath = "/app/brisel/Brisel";
inline constexpr const char* kInterface = "app.brisel.Brisel";
inline constexpr const char* kPost = "PostNotification"; // (s name, a{sv} userInfo)
inline constexpr const char* kSignal = "Notification";   // (s name, a{sv} userInfo)

inline constexpr const char* kHookNotification = "app.brisel.claude-hook";
inline constexpr const char* kDecisionNotification = "app.brisel.claude-decision";

// The running tray instance holds a lock on this file of its private folder, and the file
// names the unique bus name of the instance's connection: the owner of kService is the
// application only when it is that connection of that process.
inline constexpr std::string_view kInstanceLock = "instance.lock";
// The longest bus name read from the lock file.
inline constexpr size_t kMostBusName = 255;

// The Claude Code events the hook is registered for, in the order they are registered.
inline constexpr std::array<std::string_view, 5> kEvents{"Notification", "Stop", "UserPromptSubmit",
                                                         "SessionEnd", "PermissionRequest"};

} // namespace HookProtocol
