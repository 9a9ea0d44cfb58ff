#include "shell/App.h"

#include "bar/BarController.h"
#include "claude/ClaudeSessions.h"
#include "claude/HookServer.h"
#include "desktop/AccessRequest.h"
#include "desktop/Notifier.h"
#include "features/ClipboardHistory.h"
#include "features/FeedbackForm.h"
#include "features/ScreenCapture.h"
#include "features/SnippetExpander.h"
#include "features/TextCapture.h"
#include "features/Updates.h"
#include "look/IconStyle.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "roads/SelectionRoads.h"
#include "roads/ShortcutKeys.h"
#include "services/SettingsStore.h"
#include "settings/SettingsCommands.h"
#include "shell/LinuxServices.h"

namespace {

Services withIcon(Services services, AppIcon* icon) {
    services.appIcon = icon;
    return services;
}

} // namespace

// The sessions as the bar asks them; every call comes after App's constructor has set them.
class LaterSessions : public SessionStarter {
  public:
    void send(const QString& text, const ClaudeSession& session) override { sessions->send(text, session); }
    void prune() override { sessions->prune(); }
    void sendToClaudeCode(const QString& text, bool fix) override { sessions->sendToClaudeCode(text, fix); }

    ClaudeSessions* sessions = nullptr;
};

namespace {

// The bar's context: the model, the platform's capabilities it uses, the components it
// hands work to, and its waits as they are by default.
BarController::Context barContext(const Services& s, BriselModel& model, SessionStarter& sessions,
                                  BarClips& clips, TextCapture& capture) {
    return {*s.clock,
            *s.log,
            *s.keystroke,
            *s.pasteboard,
            *s.cue,
            *s.workspace,
            *s.opener,
            *s.notifier,
            *s.web,
            *s.tasks,
            *s.secrets,
            *s.settings,
            model,
            sessions,
            *s.clipboard,
            *s.panels,
            *s.pointer,
            *s.focus,
            *s.claude,
            *s.spelling,
            *s.recognizer,
            s.readerLanguages,
            clips,
            capture,
            BarController::Timings{}};
}

} // namespace

App::App(std::unique_ptr<LinuxServices> linux, AppIcon* icon)
    : App(std::move(linux), withIcon(linux->platform(), icon),
          Options{.screenCapture = true, .updates = true, .hookServer = &linux->hookServer()}) {}

App::App(Services services) : App(std::move(services), Options{}) {}

App::App(Services services, Options options)
    : App(std::unique_ptr<LinuxServices>(), std::move(services), options) {}

App::App(std::unique_ptr<LinuxServices>&& linux, Services services, Options options)
    : linux_(std::move(linux)), options_(options), platform_(std::move(services)) {
    const Services& s = platform_;
    live_ = std::make_unique<LiveState>(LiveState::read(s));
    LiveState& live = *live_;
    model_ = std::make_unique<BriselModel>(s, live);
    BriselModel& model = *model_;
    settingsCommands_ = std::make_unique<SettingsCommands>(
        SettingsCommands::Context{model, live, *s.settings, *s.secrets, *s.clock, *s.log, *s.pasteboard,
                                  *s.claude, *s.hooks, *s.loginItem, *s.accessibility, *s.keyNames});
    // At once, not at start(): the AI provider's default waits for the keyring's answer.
    settingsCommands_->readKeysAtStart();
    // What the bar hands work to comes first; the sessions, made with the bar, join it after.
    clipboardHistory_ = std::make_unique<ClipboardHistory>(ClipboardHistory::Context{
        model, *s.pasteboard, *s.clipboardOffers, *s.clipboard, *s.cue, *s.clock, *s.log});
    if (options_.screenCapture)
        screenCapture_ =
            std::make_unique<ScreenCapture>(ScreenCapture::Context{model, *s.log, s.readerLanguages});
    else
        noCapture_ = std::make_unique<NoTextCapture>(*s.log);
    TextCapture& capture = screenCapture_ ? static_cast<TextCapture&>(*screenCapture_) : *noCapture_;
    laterSessions_ = std::make_unique<LaterSessions>();
    bar_ =
        std::make_unique<BarController>(barContext(s, model, *laterSessions_, *clipboardHistory_, capture));
    clipboardHistory_->onAnswered([bar = bar_.get()] { bar->render(); });
    claudeSessions_ = std::make_unique<ClaudeSessions>(ClaudeSessions::Context{
        model, live, *s.clock, *s.log, *s.panels, *s.pointer, *s.cue, *s.applications, *s.hookAnswers,
        *s.workspace, *s.clipboard, *s.notifier, s.processRuns, *bar_, ClaudeSessions::Timings{}});
    laterSessions_->sessions = claudeSessions_.get();
    snippets_ = std::make_unique<SnippetExpander>(SnippetExpander::Context{
        model, live, *s.clock, *s.focus, *s.clipboard, *s.keystroke, *s.cue, SnippetExpander::Timings{}});
    accessRequest_ = std::make_unique<AccessRequest>(*s.accessibilityBus, *s.notifier, *s.log);
    roads_ = std::make_unique<SelectionRoads>(SelectionRoads::Context{
        model, live, *s.accessibility, *accessRequest_, *s.mouse, *s.pointer, *s.keyTaps, *s.workspace,
        *s.focus, *s.clipboard, *s.clock, *s.log, *bar_, *snippets_, SelectionRoads::Timings{}});
    shortcutKeys_ = std::make_unique<ShortcutKeys>(
        ShortcutKeys::Context{model, *s.hotKeys, [roads = roads_.get()] { roads->showFromShortcut(); },
                              [bar = bar_.get()] { bar->captureScreenText(); }});
    if (options_.updates) {
        updates_ = std::make_unique<Updates>(Updates::Context{model, live, *s.settings, *s.log});
    }
    feedbackForm_ = std::make_unique<FeedbackForm>([&model] {
        return FeedbackForm::Address{model.feedbackBaseURL(), model.feedbackAppId()};
    });

    // What a refresh of the live state asks of the components.
    refreshWatch_ = QObject::connect(settingsCommands_.get(), &SettingsCommands::refreshed, &model, [this] {
        claudeSessions_->prune();
        if (live_->trusted() && !roads_->keyTap()) roads_->startKeyTap();
    });
    themeWatch_ = IconStyle::follow(model, *s.appIcon);
}

App::~App() {
    QObject::disconnect(refreshWatch_);
    QObject::disconnect(themeWatch_);
    // The components go before the model they read; nothing runs in between.
    feedbackForm_.reset();
    updates_.reset();
    shortcutKeys_.reset();
    roads_.reset();
    accessRequest_.reset();
    snippets_.reset();
    claudeSessions_.reset();
    bar_.reset();
    laterSessions_.reset();
    screenCapture_.reset();
    noCapture_.reset();
    clipboardHistory_.reset();
    settingsCommands_.reset();
    model_.reset();
    live_.reset();
}

void App::start() {
    if (started_) return;
    started_ = true;
    // What stopped writes and earlier runs left beside the settings is cleared first.
    if (platform_.settings) platform_.settings->tidy();
    // An editor's save that lands in the file a write has just replaced is kept beside it.
    if (const Services& s = platform_; s.settings)
        s.settings->watchEditorSaves(model_.get(), [log = s.log, notifier = s.notifier](const QString& kept) {
            log->line(QStringLiteral("Brisel: an editor saved the settings while Brisel wrote them; "
                                     "the editor's save was kept as ") +
                      kept + QLatin1Char('.'));
            notifier->notify(QStringLiteral("Brisel kept an editor's save of its settings"),
                             QStringLiteral("An editor saved the settings file while Brisel wrote it. The "
                                            "editor's save is in ") +
                                 kept + QStringLiteral("; Brisel's settings file does not hold it."));
        });
    // The mouse and key roads, with the trust poll while Accessibility is off.
    roads_->start();
    // Another application in front hides an unpinned bar.
    bar_->watchApplicationSwitches();
    // The history records what is copied from now on.
    clipboardHistory_->watchClipboard();
    shortcutKeys_->registerShortcut();
    if (updates_) updates_->scheduleUpdateChecks();
    // Hook processes find the application by its socket: made only now that the sessions can
    // handle what they send.
    if (HookServer* server = options_.hookServer) {
        ClaudeSessions& sessions = *claudeSessions_;
        const Services& s = platform_;
        server->onSay([log = s.log](const QString& line) { log->line(line); });
        const Outcome served = server->serve([&sessions](const ClaudeHook::Event& e) { sessions.handle(e); },
                                             [&sessions](const QString& r) { sessions.requestGone(r); });
        if (!served)
            s.log->line(QStringLiteral("Brisel: Claude Code's hooks cannot reach Brisel: ") + served.error() +
                        '.');
    }
}
