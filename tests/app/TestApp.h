#pragma once
// The application the tests build: the composition root over the services they give.

#include <memory>

#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/SettingsCommands.h"
#include "shell/App.h"

// The whole application over fakes, read like the model it holds: `m->` and `*m` are the
// model, `m.bar()` and the other parts are its components.
class TestApp {
  public:
    TestApp() = default;
    explicit TestApp(Services services, App::Options options = App::Options())
        : app_(std::make_unique<App>(std::move(services), options)) {}

    BriselModel* operator->() const { return &app_->model(); }
    BriselModel& operator*() const { return app_->model(); }
    BriselModel* get() const { return app_ ? &app_->model() : nullptr; }
    explicit operator bool() const { return app_ != nullptr; }
    void reset() { app_.reset(); }

    App& app() const { return *app_; }
    LiveState& live() const { return app_->live(); }
    BarController& bar() const { return app_->bar(); }
    SelectionRoads& roads() const { return app_->roads(); }
    ClaudeSessions& claudeSessions() const { return app_->claudeSessions(); }
    ClipboardHistory& clipboardHistory() const { return app_->clipboardHistory(); }
    SettingsCommands& commands() const { return app_->settingsCommands(); }
    void start() const { app_->start(); }

  private:
    std::unique_ptr<App> app_;
};
