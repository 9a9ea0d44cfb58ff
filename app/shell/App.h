#pragma once
// The composition root: owns the platform (the Linux services, or the tests' fakes given as
// Services), the live state, the model with the settings, and then every component in
// dependency order. Each component is handed a context of what it uses: the model as the
// settings holder, the live state, the platform's capabilities and the others it calls, by
// reference. start() is the one list of start-up steps. Main thread only.

#include <memory>

#include "model/Services.h"

#include <QMetaObject>

class AccessRequest;
class BarController;
class BriselModel;
class ClaudeSessions;
class ClipboardHistory;
class FeedbackForm;
class LiveState;
class HookServer;
class LinuxServices;
class LaterSessions;
class NoTextCapture;
class ScreenCapture;
class SelectionRoads;
class SettingsCommands;
class ShortcutKeys;
class SnippetExpander;
class Updates;

class App {
  public:
    struct Options {
        // The screen capture behind the capture hot key; without it that key only logs.
        bool screenCapture = false;
        // The update checks and installs; without them no check runs.
        bool updates = false;
        // Where hook processes reach the application; none: no hook events come in.
        HookServer* hookServer = nullptr;
    };

    // The tray application over the Linux platform, which it owns; `icon` is the application's
    // icon that follows the bar's theme.
    App(std::unique_ptr<LinuxServices> linux, AppIcon* icon);
    // Over services owned by the caller, which outlive the application.
    explicit App(Services services);
    App(Services services, Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Every start-up step, once: the selection roads, the application-switch watch, the
    // clipboard watch, the hot keys, the update schedule and the hook server. A second
    // call changes nothing.
    void start();

    LiveState& live() { return *live_; }
    const LiveState& live() const { return *live_; }
    BriselModel& model() { return *model_; }
    const BriselModel& model() const { return *model_; }
    BarController& bar() { return *bar_; }
    SelectionRoads& roads() { return *roads_; }
    SnippetExpander& snippets() { return *snippets_; }
    ClaudeSessions& claudeSessions() { return *claudeSessions_; }
    ClipboardHistory& clipboardHistory() { return *clipboardHistory_; }
    ShortcutKeys& shortcutKeys() { return *shortcutKeys_; }
    // Null unless the options asked for them.
    ScreenCapture* screenCapture() { return screenCapture_.get(); }
    Updates* updates() { return updates_.get(); }
    FeedbackForm& feedbackForm() { return *feedbackForm_; }
    SettingsCommands& settingsCommands() { return *settingsCommands_; }
    // The platform the components were given, for what the shell makes beside them (the
    // windows' and the tray's capabilities); the model keeps none of it.
    const Services& platform() const { return platform_; }
    // Null unless made over the Linux platform.
    LinuxServices* linux() { return linux_.get(); }

  private:
    App(std::unique_ptr<LinuxServices>&& linux, Services services, Options options);

    // Declared in the order they are made; they go in the reverse order, the platform last.
    std::unique_ptr<LinuxServices> linux_;
    Options options_;
    Services platform_;
    std::unique_ptr<LiveState> live_;
    std::unique_ptr<BriselModel> model_;
    std::unique_ptr<SettingsCommands> settingsCommands_;
    std::unique_ptr<ClipboardHistory> clipboardHistory_;
    // The bar's screen capture: the real one when the options ask for it, else the stand-in.
    std::unique_ptr<ScreenCapture> screenCapture_;
    std::unique_ptr<NoTextCapture> noCapture_;
    // The sessions as the bar reaches them: the bar and the sessions are each made with the
    // other, so the bar gets this, which the sessions join once made.
    std::unique_ptr<LaterSessions> laterSessions_;
    std::unique_ptr<BarController> bar_;
    std::unique_ptr<ClaudeSessions> claudeSessions_;
    std::unique_ptr<SnippetExpander> snippets_;
    std::unique_ptr<AccessRequest> accessRequest_;
    std::unique_ptr<SelectionRoads> roads_;
    std::unique_ptr<ShortcutKeys> shortcutKeys_;
    std::unique_ptr<Updates> updates_;
    std::unique_ptr<FeedbackForm> feedbackForm_;
    QMetaObject::Connection refreshWatch_;
    QMetaObject::Connection themeWatch_;
    bool started_ = false;
};
