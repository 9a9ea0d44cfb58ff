#pragma once
// The hook process's side of the channel to the running application (HookProtocol.h): small
// and free of Qt, so that a hook run starts in a few milliseconds and never prints.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

class HookChannel {
  public:
    using Clock = std::chrono::steady_clock;

    // $XDG_RUNTIME_DIR/brisel when it is a real folder of this user that nobody else may
    // enter; none otherwise (the application cannot be told apart from anyone there).
    static std::optional<std::string> folder();

    // A connection to the application serving in `folder`, none when nobody serves there or
    // the server is not this user's own copy of this program. Waits at most until `deadline`
    // for room in a listener's queue that a flood has filled.
    static std::unique_ptr<HookChannel> open(const std::string& folder, Clock::time_point deadline);
    ~HookChannel();
    HookChannel(const HookChannel&) = delete;
    HookChannel& operator=(const HookChannel&) = delete;

    // Sends one frame: `info` under the notification name. False when it could not be sent
    // whole before the deadline, or it is larger than a frame may be.
    bool send(const std::string& name, const nlohmann::json& info, Clock::time_point deadline);
    // The application's next line, parsed; none at the connection's end, at the deadline, or
    // past the bound of what the application may send.
    std::optional<nlohmann::json> receive(Clock::time_point deadline);

    // Whether the process listening on the other end runs this program (the same file, or
    // the same AppImage: each run of one mounts it anew) as the tray application, and is not
    // this process. The same user is checked before.
    static bool runsThisProgram(pid_t pid);

  private:
    explicit HookChannel(int fd) : fd_(fd) {}
    int fd_;
    std::string buffer_;
    size_t received_ = 0;
};
