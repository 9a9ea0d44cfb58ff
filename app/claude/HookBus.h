#pragma once
// The hook process's side of the session-bus protocol (see HookProtocol.h), on libdbus:
// small and free of Qt, so that a hook run starts in a few milliseconds and never prints.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

struct DBusConnection;

class HookBus {
  public:
    // A private connection to the session bus; none when there is no bus. Never autolaunches one.
    static std::unique_ptr<HookBus> connect();
    ~HookBus();
    HookBus(const HookBus&) = delete;
    HookBus& operator=(const HookBus&) = delete;

    // The unique name of the running application (the owner of the well-known name).
    std::optional<std::string> owner();
    // The process and user of a connection, as the bus itself vouches for them.
    struct Credentials {
        pid_t pid;
        uid_t uid;
    };
    std::optional<Credentials> credentialsOf(const std::string& uniqueName);
    bool hasOwner(const std::string& uniqueName);

    // Sends a notification to `owner` and waits up to `replyTimeoutMs` for it to be taken,
    // so the event has reached the application before the process exits. Text and integer
    // values of `info` are sent; others are skipped.
    bool post(const std::string& owner, const std::string& name, const nlohmann::json& info,
              int replyTimeoutMs);

    using Handler =
        std::function<void(const std::string& name, const std::map<std::string, std::string>& texts)>;
    // Hands every notification signal sent by `owner` (and by no one else) to `handler`.
    bool watch(const std::string& owner, Handler handler);
    // Serves the connection for at most `timeoutMs`; false once the bus has gone.
    bool serve(int timeoutMs);

  private:
    explicit HookBus(DBusConnection* connection) : connection_(connection) {}
    DBusConnection* connection_;
    std::string watched_;
    Handler handler_;
    bool filterAdded_ = false;
};
