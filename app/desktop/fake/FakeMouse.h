/*
 * Lets a test play the mouse: it sets the pointer's fields, then calls send() to run the handlers
 * of the monitors registered through add(). The two are independent, so sending an event changes
 * neither position, buttons nor press time. A registration lasts as long as the monitor object
 * that add() returned.
 */
#pragma once
// Mouse monitors and a pointer without a desktop: tests move and click by hand.

#include "desktop/MouseMonitor.h"
#include "desktop/Pointer.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class FakeMouse : public MouseMonitors, public Pointer {
  public:
    std::unique_ptr<MouseMonitor> add(MouseEvents events, Handler handler) override {
        // Ids are never reused, so a monitor's destructor can erase only its own entry.
        int id = next_++;
        (*monitors_)[id] = {events, std::move(handler)};
        return std::make_unique<Monitor>(id, monitors_);
    }
    std::optional<uint32_t> leftDownTime() const override { return pressTime; }
    void addOwnWindow(uintptr_t w) override { ownWindows.insert(w); }
    void removeOwnWindow(uintptr_t w) override { ownWindows.erase(w); }

    QPoint location() override { return at; }
    bool anyButtonPressed() override { return buttonDown; }
    Mods modifiers() override { return mods; }

    // Reports an event to every monitor that asked for it.
    void send(MouseEvent event, int clicks = 0) {
        // Handlers are copied out first because one may add or destroy monitors, which would
        // change the map during the loop. A monitor destroyed by an earlier handler therefore
        // still gets this event, and one added meanwhile does not.
        std::vector<Handler> run;
        for (auto& [id, m] : *monitors_)
            if (m.first & event) run.push_back(m.second);
        for (auto& h : run)
            h(event, clicks);
    }
    size_t monitors() const { return monitors_->size(); }

    QPoint at;
    bool buttonDown = false;
    Mods mods = 0;
    std::optional<uint32_t> pressTime;
    std::set<uintptr_t> ownWindows;

  private:
    using Monitors = std::map<int, std::pair<MouseEvents, Handler>>;
    class Monitor : public MouseMonitor {
      public:
        Monitor(int id, std::weak_ptr<Monitors> m) : id_(id), m_(std::move(m)) {}
        ~Monitor() override {
            // The weak pointer lets a monitor outlive the fake: with the map gone there is nothing
            // to erase.
            if (auto m = m_.lock()) m->erase(id_);
        }

      private:
        int id_;
        std::weak_ptr<Monitors> m_;
    };
    std::shared_ptr<Monitors> monitors_ = std::make_shared<Monitors>();
    int next_ = 1;
};
