#pragma once
// Everything the model asks of the world, as interfaces: production wires the Linux
// implementations, tests wire fakes. Nothing here is owned by the model, and nothing is
// null: where a desktop lacks a capability, its No… stand-in answers (NoOpener, NoWeb…).

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "actions/Language.h"
#include "ai/AI.h"
#include "base/AppIcon.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/Result.h"
#include "text/Instant.h"

class Accessibility;
class AccessibilityBus;
class Applications;
class HookAnswers;
class Clipboard;
class ClipboardOffers;
class SoundCue;
class FocusWatch;
class HotKeys;
class KeyNames;
class KeyTaps;
class Keystroke;
class LoginItem;
class MouseMonitors;
class PanelSystem;
class Pasteboard;
class Pointer;
class Secrets;
class SettingsStore;
class SpellChecker;
class Workspace;
class Opener;
class Notifier;
class Web;
class TaskList;
namespace Language {
class Recognizer;
}

// The application's own entries in the user's Claude Code settings file.
class HookSetup {
  public:
    enum class Status { installed, otherCopy, notInstalled, outdated };
    virtual ~HookSetup() = default;
    // Never fails: a missing or unreadable file holds no hooks.
    virtual Status status() = 0;
    // A failure gives its description.
    virtual Outcome install() = 0;
    virtual Outcome remove() = 0;
    virtual Outcome parkOtherPermissionHooks() = 0;
    virtual Outcome restoreParkedPermissionHooks() = 0;
    // The commands of other tools' permission-request hooks, in file order.
    virtual std::vector<QString> otherPermissionHooks() = 0;
    // Whether other tools' permission hooks are parked in the settings.
    virtual bool hasParked() = 0;
};

// What the model asks of Claude: the one entry of every AI request, and the Claude Code
// tool's presence and sign-in state.
class ClaudeService {
  public:
    // Gets the whole answer so far, on the main thread, never after the request has ended.
    using Partial = std::function<void(const std::string&)>;
    virtual ~ClaudeService() = default;
    // The Claude Code command-line tool can be found on this machine.
    virtual bool toolFound() = 0;
    virtual std::string language() = 0;
    virtual Model model(std::optional<Action> action) = 0;
    virtual QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model model,
                                        Partial partial) = 0;
    // Nothing when the tool is missing or gives no usable answer.
    virtual QCoro::Task<std::optional<bool>> signedIn() = 0;
    // Starts the tool's browser sign-in without waiting for it; why it could not start.
    virtual Outcome login() = 0;
};

// A newer release found by the update check.
namespace Updater {
// The update repository built in; see features/Updater.h.
QString builtInRepo();
struct Release {
    QString version;
    QString notes;
    QUrl zip; // the download: this machine's AppImage
    // Its detached minisign signature and the file's name, which the signature names.
    QUrl signature;
    QString fileName;
    bool operator==(const Release&) const = default;
};
} // namespace Updater

struct Services {
    SettingsStore* settings = nullptr;
    Secrets* secrets = nullptr;
    Clock* clock = nullptr;
    Log* log = nullptr;
    Pasteboard* pasteboard = nullptr; // the general clipboard
    // The one borrower of the pasteboard: every synthetic copy and paste goes through it, so
    // its queue, busy and ownChange cover them all.
    Clipboard* clipboard = nullptr;
    Keystroke* keystroke = nullptr;
    SoundCue* cue = nullptr;
    Accessibility* accessibility = nullptr;
    HotKeys* hotKeys = nullptr;
    KeyTaps* keyTaps = nullptr;
    MouseMonitors* mouse = nullptr;
    Pointer* pointer = nullptr;
    Workspace* workspace = nullptr;
    PanelSystem* panels = nullptr;
    LoginItem* loginItem = nullptr;
    ClaudeService* claude = nullptr;
    HookSetup* hooks = nullptr;
    AppIcon* appIcon = nullptr;
    // What a new bar reads its text with.
    SpellChecker* spelling = nullptr;
    const Language::Recognizer* recognizer = nullptr;
    std::vector<std::string> readerLanguages;
    // Whether a process still runs; sessions of quit applications are dropped.
    std::function<bool(int32_t pid)> processRuns;
    // Reads a key pressed in our own window while a shortcut is recorded.
    KeyNames* keyNames = nullptr;
    // The applications of processes: the hosts of Claude Code sessions.
    Applications* applications = nullptr;
    // The answers to Claude Code's permission requests.
    HookAnswers* hookAnswers = nullptr;
    // Where typing goes, read per key without a round trip.
    FocusWatch* focus = nullptr;
    // Whether the desktop's accessibility bus is on, and the switch that turns it on.
    AccessibilityBus* accessibilityBus = nullptr;
    // What the bar's actions hand their work to: the desktop's applications, its
    // notifications, web services and its default task list.
    Opener* opener = nullptr;
    Notifier* notifier = nullptr;
    Web* web = nullptr;
    TaskList* tasks = nullptr;
    // What the clipboard's owners offer, with a notice at each change.
    ClipboardOffers* clipboardOffers = nullptr;
};
