#pragma once
// Applications for headless tests: the running ones are set by the test, activations are
// recorded, and an activation brings the application to the front of a FakeWorkspace.

#include "desktop/Applications.h"
#include "desktop/fake/FakeWorkspace.h"

#include <map>
#include <vector>

class FakeApplications : public Applications {
  public:
    explicit FakeApplications(FakeWorkspace* workspace = nullptr) : workspace_(workspace) {}
    std::optional<RunningApp> application(int32_t pid) override {
        auto it = running.find(pid);
        if (it == running.end()) return std::nullopt;
        return RunningApp{pid, it->second};
    }
    bool activate(int32_t pid) override {
        activated.push_back(pid);
        if (!running.contains(pid)) return false;
        if (workspace_ && comesToFront) workspace_->switchTo(FrontApp{QStringLiteral("app"), pid});
        return true;
    }

    std::map<int32_t, QString> running;
    std::vector<int32_t> activated;
    // An application that refuses to come forward (focus-stealing prevention) stays behind.
    bool comesToFront = true;

  private:
    FakeWorkspace* workspace_;
};
