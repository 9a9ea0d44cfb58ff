/*
 * Builds the services the model uses on an X11 desktop, keeps them in one object and lends them
 * out. open() makes them in order of need, because many take a pointer or reference to one made
 * earlier, and gives up with an error if the X11 input cannot be opened. platform() then fills a
 * Services struct mostly with borrowed pointers, so the LinuxServices object must outlive every
 * user of that struct. ClaudeAccessService adds no logic of its own: it passes calls on to
 * ClaudeClient and ClaudeCode.
 */
#include "shell/LinuxServices.h"

#include <QDBusConnection>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "claude/ClaudeClient.h"
#include "claude/ClaudeCode.h"
#include "claude/HookServer.h"
#include "claude/HookSetup.h"
#include "desktop/BusBounds.h"
#include "desktop/DBusNotifier.h"
#include "desktop/EdsTaskList.h"
#include "desktop/EnchantSpellChecker.h"
#include "desktop/KeyLedger.h"
#include "desktop/LoginItem.h"
#include "desktop/ProcessTree.h"
#include "desktop/ReaderLanguages.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/CanberraSound.h"
#include "desktop/x11/GioOpener.h"
#include "desktop/x11/X11Applications.h"
#include "desktop/x11/X11ClipboardOffers.h"
#include "desktop/x11/X11FocusWatch.h"
#include "desktop/x11/X11Input.h"
#include "desktop/x11/X11KeyNames.h"
#include "desktop/x11/X11Panels.h"
#include "desktop/x11/X11Pasteboard.h"
#include "desktop/x11/X11Workspace.h"
#include "model/SettingRead.h"
#include "shell/Found.h"

namespace {

constexpr auto kPrepareSpellingAfter = std::chrono::seconds(2);
// Counted from the end of kPrepareSpellingAfter, not from start-up: open() adds the two, so the
// line is logged 2 + 3 = 5 seconds in.
constexpr auto kFoundAfter = std::chrono::seconds(3);

} // namespace

bool ClaudeAccessService::toolFound() {
    return ClaudeCode::path().has_value();
}

std::string ClaudeAccessService::language() {
    return ClaudeClient::language();
}

Model ClaudeAccessService::model(std::optional<Action> action) {
    return ClaudeClient::model(action, access_.settings);
}

// The strings are taken by value, so the coroutine owns them while suspended. The network manager
// behind access_ is borrowed from LinuxServices, so a request must not outlast that object.
QCoro::Task<AI::Answer> ClaudeAccessService::ask(std::string task, std::string text, bool keepEdges, Model m,
                                                 Partial partial) {
    co_return co_await ClaudeClient::ask(access_, std::move(task), std::move(text), keepEdges, m,
                                         std::move(partial));
}

// An empty result is a third case besides yes and no, and reaches the caller unchanged.
QCoro::Task<std::optional<bool>> ClaudeAccessService::signedIn() {
    co_return co_await ClaudeCode::signedIn();
}

Outcome ClaudeAccessService::login() {
    return ClaudeCode::login();
}

Result<std::unique_ptr<LinuxServices>, QString> LinuxServices::open() {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<LinuxServices> s(new LinuxServices());
    s->log_.takeQtMessages();
    BusBounds::limit(QDBusConnection::sessionBus(), BusBounds::kMostSessionMessage);
    // First: its thread joins the accessibility bus while the rest is made.
    auto accessibility = std::make_unique<AtspiAccessibility>(s->accessibilityBus_);
    s->workspace_ = std::make_unique<X11Workspace>();
    auto opened = X11Input::open(X11Input::frontAppOf(s->workspace_.get()));
    // On this return the accessibility local is destroyed before s, and so before the bus it was
    // given.
    if (!opened) return opened.error();
    const std::unique_ptr<X11Input> input = std::move(opened).value();
    // These three are shared, so they are copied. The hot keys, taps, mouse and keystroke backend
    // are moved out below, because input is freed when open() returns.
    s->connection_ = input->connection;
    s->keyboard_ = input->keyboard;
    s->ledger_ = input->ledger;
    s->secrets_ = std::make_unique<KeychainSecrets>();
    s->pasteboard_ = std::make_unique<X11Pasteboard>();
    s->accessibilityBus_.follow();
    // The captured pointer stays valid after the move below, which hands over ownership without
    // moving the object. focus_ is declared after accessibility_, so it is destroyed first.
    s->focus_ = std::make_unique<X11FocusWatch>([a = accessibility.get()] { return a->passwordFocused(); });
    s->accessibility_ = std::move(accessibility);
    s->hotKeys_ = std::move(input->hotKeys);
    s->keyTaps_ = std::move(input->keyTaps);
    s->pointer_ = input->pointer;
    s->mouse_ = std::move(input->mouse);
    s->panels_ = std::make_unique<X11Panels>(s->mouse_.get());
    s->loginItem_ = std::make_unique<AutostartLoginItem>();
    s->claude_ = std::make_unique<ClaudeAccessService>(ClaudeAccess{s->settings_, *s->secrets_, s->network_});
    s->hooks_ = std::make_unique<ClaudeHookSetup>(s->settings_, QDir::homePath(),
                                                  ClaudeHookSetup::runningExecutable());
    // Stays a local of the concrete type while both timers take its pointer.
    auto spelling = std::make_unique<EnchantSpellChecker>(s->recognizer_, ReaderLanguages::current());
    // Enchant opens all its providers to list the dictionaries: after start-up, on a thread.
    QTimer::singleShot(kPrepareSpellingAfter, &s->network_,
                       [checker = spelling.get()] { checker->prepare(); });
    // Once the dictionaries are listed: the one line that says what this desktop offers.
    QTimer::singleShot(kPrepareSpellingAfter + kFoundAfter, &s->network_,
                       [s = s.get(), checker = spelling.get()] {
                           // network_ is the context object of both timers: if LinuxServices is
                           // destroyed sooner, Qt drops the calls and the raw pointers go unused.
                           Found::log(s->network_, s->log_, *s->accessibility_, *checker);
                       });
    s->spelling_ = std::move(spelling);
    s->keystrokeBackend_ = std::move(input->keystroke);
    s->keystroke_ = std::make_unique<Keystroke>(s->keystrokeBackend_.get());
    s->cueBackend_ = std::make_unique<CanberraSound>();
    // Given a function, not a value, so the sounds setting can be read afresh at each cue.
    s->cue_ = std::make_unique<SoundCue>(s->cueBackend_.get(), [&settings = s->settings_] {
        return BriselModel::read<Setting::sounds>(settings);
    });
    s->clipboard_ = std::make_unique<Clipboard>(*s->pasteboard_, *s->keystroke_);
    s->keyNames_ = std::make_unique<X11KeyNames>(s->keyboard_);
    s->applications_ = std::make_unique<X11Applications>();
    s->hookServer_ = std::make_unique<HookServer>();
    s->opener_ = std::make_unique<GioOpener>();
    s->notifier_ = std::make_unique<DBusNotifier>();
    s->web_ = std::make_unique<HttpsWeb>(s->network_);
    s->tasks_ = std::make_unique<EdsTaskList>(s->clock_);
    s->clipboardOffers_ = std::make_unique<X11ClipboardOffers>();
    return s;
}

// Defaulted here because the header only forward-declares HookServer, FocusWatch and Applications,
// and unique_ptr needs the complete types to delete them.
LinuxServices::~LinuxServices() = default;

Services LinuxServices::platform() {
    Services s;
    s.settings = &settings_;
    s.secrets = secrets_.get();
    s.clock = &clock_;
    s.log = &log_;
    s.pasteboard = pasteboard_.get();
    s.clipboard = clipboard_.get();
    s.keystroke = keystroke_.get();
    s.cue = cue_.get();
    s.accessibility = accessibility_.get();
    s.hotKeys = hotKeys_.get();
    s.keyTaps = keyTaps_.get();
    s.mouse = mouse_.get();
    s.pointer = pointer_;
    s.workspace = workspace_.get();
    s.panels = panels_.get();
    s.loginItem = loginItem_.get();
    s.claude = claude_.get();
    s.hooks = hooks_.get();
    s.spelling = spelling_.get();
    s.recognizer = &recognizer_;
    s.readerLanguages = ReaderLanguages::current();
    // Captures nothing, so copies of it do not depend on this object.
    s.processRuns = [](int32_t pid) { return ProcessTree::alive(pid); };
    s.keyNames = keyNames_.get();
    s.applications = applications_.get();
    s.hookAnswers = hookServer_.get();
    s.focus = focus_.get();
    // The same bus object accessibility_ was built with, so both see one state.
    s.accessibilityBus = &accessibilityBus_;
    s.opener = opener_.get();
    s.notifier = notifier_.get();
    s.web = web_.get();
    s.tasks = tasks_.get();
    s.clipboardOffers = clipboardOffers_.get();
    s.appIcon = &appIcon_;
    return s;
}
