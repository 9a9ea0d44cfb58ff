#include "shell/LinuxServices.h"

#include <QWidget>

#include <cstdio>

#include "claude/ClaudeClient.h"
#include "claude/ClaudeCode.h"
#include "desktop/KeyLedger.h"
#include "services/LoginItem.h"
#include "desktop/ProcessTree.h"
#include "desktop/x11/AtspiAccessibility.h"
#include "desktop/x11/CanberraFeedback.h"
#include "desktop/x11/X11Input.h"
#include "desktop/x11/X11Keystroke.h"
#include "desktop/x11/X11HotKeys.h"
#include "desktop/x11/X11KeyTap.h"
#include "desktop/x11/X11Keyboard.h"
#include "desktop/x11/X11Mouse.h"
#include "desktop/x11/X11Panels.h"
#include "desktop/x11/X11Pasteboard.h"
#include "desktop/x11/X11Workspace.h"
#include "desktop/x11/XConnection.h"

void StderrLog::line(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool ClaudeAccessService::toolFound() {
    return ClaudeCode::path().has_value();
}

std::string ClaudeAccessService::language() {
    return ClaudeClient::language();
}

Model ClaudeAccessService::model(std::optional<Action> action) {
    return ClaudeClient::model(action, access_.settings);
}

QCoro::Task<AI::Answer> ClaudeAccessService::ask(std::string task, std::string text, bool keepEdges, Model m,
                                                 Partial partial) {
    co_return co_await ClaudeClient::ask(access_, std::move(task), std::move(text), keepEdges, m,
                                         std::move(partial));
}

QCoro::Task<std::optional<bool>> ClaudeAccessService::signedIn() {
    co_return co_await ClaudeCode::signedIn();
}

std::unique_ptr<LinuxServices> LinuxServices::open(QString* why) {
    auto connection = XConnection::open(why);
    if (!connection) return nullptr;
    std::unique_ptr<LinuxServices> s(new LinuxServices());
    s->connection_ = connection;
    s->keyboard_ = std::make_shared<X11Keyboard>(connection);
    s->ledger_ = std::make_shared<KeyLedger>();
    s->secrets_ = std::make_unique<KeychainSecrets>();
    s->pasteboard_ = std::make_unique<X11Pasteboard>();
    s->accessibility_ = std::make_unique<AtspiAccessibility>();
    s->hotKeys_ = std::make_unique<X11HotKeys>(connection, s->keyboard_);
    s->keyTaps_ = std::make_unique<X11KeyTaps>(connection, s->keyboard_, s->ledger_);
    auto mouse = std::make_unique<X11Mouse>(connection, s->keyboard_);
    s->pointer_ = mouse.get();
    s->panels_ = std::make_unique<X11Panels>(mouse.get());
    s->mouse_ = std::move(mouse);
    s->workspace_ = std::make_unique<X11Workspace>();
    s->loginItem_ = std::make_unique<AutostartLoginItem>();
    s->claude_ = std::make_unique<ClaudeAccessService>(ClaudeAccess{s->settings_, *s->secrets_, s->network_});
    s->hooks_ = std::make_unique<UnbuiltHookSetup>();
    s->keystroke_ = std::make_unique<X11Keystroke>(connection, s->keyboard_, s->ledger_,
                                                   X11Input::frontAppOf(s->workspace_.get()));
    Keystroke::setBackend(s->keystroke_.get());
    s->feedback_ = std::make_unique<CanberraFeedback>();
    Feedback::setBackend(s->feedback_.get());
    Feedback::readSoundsFrom(s->settings_);
    return s;
}

LinuxServices::~LinuxServices() {
    Keystroke::setBackend(nullptr);
    Feedback::setBackend(nullptr);
    Feedback::setSoundsOn({});
}

Services LinuxServices::services() {
    Services s;
    s.settings = &settings_;
    s.secrets = secrets_.get();
    s.clock = &clock_;
    s.log = &log_;
    s.pasteboard = pasteboard_.get();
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
    s.processRuns = [](int32_t pid) { return ProcessTree::alive(pid); };
    return s;
}
