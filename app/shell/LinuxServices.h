#pragma once
// The model's services on a Linux X11 desktop, owned in one place.

#include <QNetworkAccessManager>

#include <memory>

#include "base/FileLog.h"
#include "base/Result.h"

#include "claude/ClaudeClient.h"
#include "model/Services.h"
#include "services/Secrets.h"
#include "services/SettingsStore.h"

#include "desktop/AccessibilityBus.h"
#include "desktop/Cld2Language.h"
#include "desktop/Clipboard.h"
#include "desktop/ClipboardOffers.h"
#include "desktop/KeyNames.h"
#include "desktop/Keystroke.h"
#include "desktop/Notifier.h"
#include "desktop/Opener.h"
#include "desktop/ReaderLanguages.h"
#include "desktop/SoundCue.h"
#include "desktop/SpellChecker.h"
#include "desktop/TaskList.h"
#include "model/SettingKeys.h"
#include "services/Web.h"

class Applications;
class HookServer;
class FocusWatch;
class XConnection;
class X11Keyboard;
class KeyLedger;

class SystemClock final : public Clock {
  public:
    Instant now() override { return Instants::now(); }
};

// Claude through the shared client: the settings and the secret store decide provider,
// model and redaction at every request.
class ClaudeAccessService final : public ClaudeService {
  public:
    explicit ClaudeAccessService(ClaudeAccess access) : access_(access) {}
    bool toolFound() override;
    std::string language() override;
    Model model(std::optional<Action> action) override;
    QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model model,
                                Partial partial) override;
    QCoro::Task<std::optional<bool>> signedIn() override;
    Outcome login() override;

  private:
    ClaudeAccess access_;
};

class LinuxServices {
  public:
    // Fails, with a one-line reason, when there is no X11 display with the extensions the
    // desktop layer needs. Needs a QApplication.
    static Result<std::unique_ptr<LinuxServices>, QString> open();
    ~LinuxServices();

    // The one place the Linux implementations are wired into the platform's struct.
    Services platform();

    // For the parts the shell wires itself.
    const std::shared_ptr<XConnection>& connection() const { return connection_; }
    const std::shared_ptr<X11Keyboard>& keyboard() const { return keyboard_; }
    const std::shared_ptr<KeyLedger>& ledger() const { return ledger_; }
    SettingsStore& settings() { return settings_; }
    Secrets& secrets() { return *secrets_; }
    // Takes Claude Code's hook events once the model is ready for them.
    HookServer& hookServer() { return *hookServer_; }

  private:
    LinuxServices() = default;

    SettingsStore settings_;
    std::unique_ptr<Secrets> secrets_;
    SystemClock clock_;
    FileLog log_{FileLog::defaultFolder(), FileLog::debugAsked()};
    QNetworkAccessManager network_;
    std::shared_ptr<XConnection> connection_;
    std::shared_ptr<X11Keyboard> keyboard_;
    std::shared_ptr<KeyLedger> ledger_;
    std::unique_ptr<Pasteboard> pasteboard_;
    // Before the accessibility that reads its switch, and gone after it.
    DBusAccessibilityBus accessibilityBus_;
    std::unique_ptr<Accessibility> accessibility_;
    std::unique_ptr<FocusWatch> focus_;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<KeyTaps> keyTaps_;
    std::unique_ptr<MouseMonitors> mouse_;
    Pointer* pointer_ = nullptr;
    std::unique_ptr<Workspace> workspace_;
    std::unique_ptr<PanelSystem> panels_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<ClaudeService> claude_;
    std::unique_ptr<HookSetup> hooks_;
    Cld2Language recognizer_{ReaderLanguages::current()};
    // Loads its dictionaries once, not per selection.
    std::unique_ptr<SpellChecker> spelling_;
    std::unique_ptr<KeystrokeBackend> keystrokeBackend_;
    std::unique_ptr<Keystroke> keystroke_;
    std::unique_ptr<SoundBackend> cueBackend_;
    std::unique_ptr<SoundCue> cue_;
    std::unique_ptr<Applications> applications_;
    std::unique_ptr<HookServer> hookServer_;
    std::unique_ptr<Opener> opener_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<Web> web_;
    std::unique_ptr<TaskList> tasks_;
    // Last, so it goes first: it borrows the pasteboard and sends through the keys.
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<KeyNames> keyNames_;
    std::unique_ptr<ClipboardOffers> clipboardOffers_;
    // The tray application draws its own icon over this.
    NoAppIcon appIcon_;
};
