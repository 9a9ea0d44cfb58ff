#pragma once
// The application of a process from EWMH: its normal windows in _NET_CLIENT_LIST by
// _NET_WM_PID, its name from its desktop entry (found as the front application's is), else
// its window class; activation through _NET_ACTIVE_WINDOW.

#include "desktop/Applications.h"

#include <map>
#include <memory>
#include <optional>

namespace X11Ewmh {
class Connection;
}

class X11Applications : public Applications {
  public:
    X11Applications();
    ~X11Applications() override;
    std::optional<RunningApp> application(int32_t pid) override;
    bool activate(int32_t pid) override;

  private:
    // The first normal client window of the process.
    std::optional<uint32_t> windowOf(int32_t pid);

    // Opened at the first question: only Claude Code's sessions ask one.
    X11Ewmh::Connection* connection();

    bool opened_ = false;
    std::unique_ptr<X11Ewmh::Connection> connection_;
    // Read from the .desktop files once, on first use.
    std::optional<std::map<QString, QString>> classes_;
};
