#pragma once
// The channel between the `--hook` process and the running application: a Unix stream
// socket, kSocket, in the private runtime folder ($XDG_RUNTIME_DIR/brisel, mode 0700).
//
// One connection per hook event. The hook sends one frame: a line of compact JSON,
// {"name": kHookNotification, "info": {...}}, ended by a line feed and at most
// kMostFrameBytes long with it. The application answers with lines of its own: {"taken":true}
// once it has the event, and for a permission request {"behavior":"allow"|"always"|"deny"|"ask"}
// when the user has answered, after which it closes the connection. The hook takes the first
// decision; the connection's end without one means the application has gone.
// Each side checks the other with SO_PEERCRED: the same user, and on the hook's side a
// server process that runs this program.

#include <array>
#include <cstddef>
#include <string_view>

namespace HookProtocol {

inline constexpr std::string_view kSocket = "hook.socket";
// The folder's name under $XDG_RUNTIME_DIR.
inline constexpr std::string_view kFolder = "brisel";

inline constexpr const char* kHookNotification = "app.brisel.claude-hook";
inline constexpr const char* kDecisionNotification = "app.brisel.claude-decision";

// A hook's frame is a few KiB (every text is cut to 4 KiB); a connection that sends more than
// this without a line feed is hung up on.
inline constexpr size_t kMostFrameBytes = 1u << 20;
// The most the hook reads of the application's lines.
inline constexpr size_t kMostReplyBytes = 4096;

// The application's well-known name on the session bus: its desktop identity only, no hook
// event or decision travels there.
inline constexpr const char* kService = "app.brisel.Brisel";

// The Claude Code events the hook is registered for, in the order they are registered.
inline constexpr std::array<std::string_view, 5> kEvents{"Notification", "Stop", "UserPromptSubmit",
                                                         "SessionEnd", "PermissionRequest"};

} // namespace HookProtocol
