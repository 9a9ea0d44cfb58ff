#pragma once
// The platform without a desktop: a fake of every capability, over a real settings store in
// a folder the caller gives. The tests build on it, and the snapshot mode is a variant of it
// that reaches nothing outside. It sits beside LinuxServices because the capabilities'
// interfaces span the layers up to claude/ (the hook answers). Main thread only.

#include <QNetworkAccessManager>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Wake.h"
#include "claude/ClaudeClient.h"
#include "claude/HookAnswers.h"
#include "desktop/Cld2Language.h"
#include "desktop/Clipboard.h"
#include "desktop/KeyNames.h"
#include "desktop/Keystroke.h"
#include "desktop/SoundCue.h"
#include "desktop/SpellChecker.h"
#include "desktop/fake/FakeAccessibility.h"
#include "desktop/fake/FakeAccessibilityBus.h"
#include "desktop/fake/FakeAppIcon.h"
#include "desktop/fake/FakeApplications.h"
#include "desktop/fake/FakeClipboardOffers.h"
#include "desktop/fake/FakeClock.h"
#include "desktop/fake/FakeFocusWatch.h"
#include "desktop/fake/FakeKeys.h"
#include "desktop/fake/FakeKeystroke.h"
#include "desktop/fake/FakeLoginItem.h"
#include "desktop/fake/FakeMouse.h"
#include "desktop/fake/FakeNotifier.h"
#include "desktop/fake/FakeOpener.h"
#include "desktop/fake/FakePanels.h"
#include "desktop/fake/FakePasteboard.h"
#include "desktop/fake/FakeSoundCue.h"
#include "desktop/fake/FakeTaskList.h"
#include "desktop/fake/FakeWorkspace.h"
#include "model/Services.h"
#include "services/Secrets.h"
#include "services/SettingsStore.h"
#include "services/Web.h"

class FakeHookSetup : public HookSetup {
  public:
    Status status() override { return state; }
    Outcome install() override { return run("install"); }
    Outcome remove() override { return run("remove"); }
    Outcome parkOtherPermissionHooks() override { return run("park"); }
    Outcome restoreParkedPermissionHooks() override { return run("restore"); }
    std::vector<QString> otherPermissionHooks() override { return others; }
    bool hasParked() override { return parked; }

    Status state = Status::notInstalled;
    // What the next operation fails with; none succeeds and sets `after`.
    std::optional<QString> failure;
    Status after = Status::installed;
    std::vector<QString> calls;
    std::vector<QString> others;
    bool parked = false;

  private:
    Outcome run(const char* name) {
        calls.push_back(QString::fromLatin1(name));
        if (failure) return *failure;
        state = after;
        return Done{};
    }
};

class FakeClaude : public ClaudeService {
  public:
    // The models are read from `settings` as the real service reads them.
    explicit FakeClaude(const SettingsStore& settings) : settings_(settings) {}

    struct Ask {
        std::string task, text;
        bool keepEdges;
        Model model;
        bool partial;
    };
    bool toolFound() override { return tool; }
    std::string language() override { return "English"; }
    Model model(std::optional<Action> action) override { return ClaudeClient::model(action, settings_); }
    // Answers on a later turn of the event loop, as a real request does.
    QCoro::Task<AI::Answer> ask(std::string task, std::string text, bool keepEdges, Model m,
                                Partial partial) override {
        asks.push_back({task, text, keepEdges, m, bool(partial)});
        ++pending;
        Wake wake;
        wake.after(std::chrono::milliseconds(1));
        co_await wake.next();
        --pending;
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> signedIn() override {
        Wake wake;
        wake.after(std::chrono::milliseconds(1));
        ++pending;
        co_await wake.next();
        --pending;
        co_return signedInAnswer;
    }
    Outcome login() override {
        ++logins;
        if (loginStarts) return Done{};
        return QStringLiteral("Claude Code was not found on this computer");
    }

    bool tool = true;
    // Requests still out; the platform waits for them so no answer arrives at a freed fake.
    int pending = 0;
    AI::Answer answer = AI::Answer(std::string("There are two new mockups for you to review."));
    std::optional<bool> signedInAnswer;
    std::vector<Ask> asks;
    int logins = 0;
    bool loginStarts = true;

  private:
    const SettingsStore& settings_;
};

// Records the answers to permission requests.
class FakeHookAnswers : public HookAnswers {
  public:
    void answer(const QString& request, const QString& behavior) override {
        answers.emplace_back(request, behavior);
    }
    std::vector<std::pair<QString, QString>> answers;
};

struct FakePlatform {
    // The clipboard's waits for a test that need not wait as long as the application does:
    // the fake clipboard and keys answer at once, so a copy is looked for every millisecond,
    // the user's clipboard is back 5 ms after a paste and a late copy is watched for 60 ms.
    static constexpr Clipboard::Timings quickClipboard{.pollInterval = std::chrono::milliseconds(1),
                                                       .pasteWait = std::chrono::milliseconds(5),
                                                       .lateWindow = std::chrono::milliseconds(60)};

    // The settings file lives in `folder`; the clipboard waits as in the application unless
    // given shorter waits.
    explicit FakePlatform(const QString& folder, Clipboard::Timings clipboardTimings = {});
    // Waits (a second at most) for the requests still out, so no answer reaches a freed fake.
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // The one place the fakes are wired into the platform's struct.
    Services platform();

    SettingsStore store;
    MemorySecrets secrets;
    FakeClock clock;
    FakeLog log;
    FakePasteboard pasteboard;
    FakeKeystroke keys;
    Keystroke keystroke{&keys};
    FakeSoundCue sounds;
    SoundCue cue;
    Clipboard clipboard;
    FakeAccessibility accessibility;
    RecordingHotKeys hotKeys;
    FakeKeyTaps keyTaps;
    FakeMouse mouse;
    FakeWorkspace workspace;
    FakePanels panels;
    FakeLoginItem loginItem;
    FakeClaude claude{store};
    FakeHookSetup hooks;
    FakeAppIcon appIcon;
    // The processes that count as running.
    std::set<int32_t> running;
    FakeApplications applications{&workspace};
    FakeHookAnswers hookAnswers;
    FakeFocusWatch focus;
    FakeAccessibilityBus accessibilityBus;
    FakeOpener opener;
    FakeNotifier notifier;
    FakeTaskList tasks;
    QNetworkAccessManager network;
    HttpsWeb web{network};
    FakeClipboardOffers offers{pasteboard};
    NoSpelling spelling;
    NoRecognizer recognizer;
    NoKeyNames keyNames;
    std::vector<std::string> readerLanguages;
};
