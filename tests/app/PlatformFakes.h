#pragma once
// Fakes of the platform's capabilities, and one rig of them with a real settings store in a
// temporary folder: what a component's context is made of. No component is built here.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "base/Wake.h"
#include "claude/HookAnswers.h"
#include "desktop/Cld2Language.h"
#include "desktop/Clipboard.h"
#include "desktop/KeyNames.h"
#include "desktop/Keystroke.h"
#include "desktop/LoginItem.h"
#include "desktop/SoundCue.h"
#include "desktop/SpellChecker.h"
#include "desktop/fake/FakeAccessibility.h"
#include "desktop/fake/FakeAccessibilityBus.h"
#include "desktop/fake/FakeApplications.h"
#include "desktop/fake/FakeClipboardOffers.h"
#include "desktop/fake/FakeFocusWatch.h"
#include "desktop/fake/FakeKeys.h"
#include "desktop/fake/FakeKeystroke.h"
#include "desktop/fake/FakeMouse.h"
#include "desktop/fake/FakeNotifier.h"
#include "desktop/fake/FakeOpener.h"
#include "desktop/fake/FakePanels.h"
#include "desktop/fake/FakePasteboard.h"
#include "desktop/fake/FakeSoundCue.h"
#include "desktop/fake/FakeTaskList.h"
#include "desktop/fake/FakeWorkspace.h"
#include "model/Services.h"
#include "model/SettingKeys.h"
#include "services/Secrets.h"
#include "services/SettingsStore.h"
#include "services/Web.h"

class FakeClock : public Clock {
  public:
    Instant now() override { return at; }
    Instant at = Instants::fromUnixSeconds(1'780'000'000);
};

class FakeLog : public Log {
  public:
    void line(const QString& text) override { lines.push_back(text); }
    std::vector<QString> lines;
};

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
    struct Ask {
        std::string task, text;
        bool keepEdges;
        Model model;
        bool partial;
    };
    bool toolFound() override { return tool; }
    std::string language() override { return "English"; }
    Model model(std::optional<Action> action) override {
        return action && Model::isQuick(*action) ? Model(Model::haiku) : Model(Model::opus);
    }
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
    bool login() override {
        ++logins;
        return loginStarts;
    }

    bool tool = true;
    // Requests still out; the rig waits for them so no answer arrives at a freed fake.
    int pending = 0;
    AI::Answer answer = AI::Answer(std::string("There are two new mockups for you to review."));
    std::optional<bool> signedInAnswer;
    std::vector<Ask> asks;
    int logins = 0;
    bool loginStarts = true;
};

// Records the answers to permission requests.
class FakeHookAnswers : public HookAnswers {
  public:
    void answer(const QString& request, const QString& behavior) override {
        answers.emplace_back(request, behavior);
    }
    std::vector<std::pair<QString, QString>> answers;
};

class FakeLoginItem : public LoginItem {
  public:
    bool enabled() override { return on; }
    Outcome setEnabled(bool value) override {
        if (failure) return *failure;
        on = value;
        return Done{};
    }
    bool on = false;
    std::optional<QString> failure;
};

class FakeAppIcon : public AppIcon {
  public:
    void set(Style style) override { styles.push_back(style); }
    std::vector<Style> styles;
};

// Records every registration it is asked for, then lets the fake decide.
class RecordingHotKeys : public HotKeys {
  public:
    std::unique_ptr<HotKey> create(uint32_t keyCode, uint32_t modifiers, Handler handler) override {
        created.emplace_back(keyCode, modifiers);
        return keys.create(keyCode, modifiers, std::move(handler));
    }
    FakeHotKeys keys;
    std::vector<std::pair<uint32_t, uint32_t>> created;
};

struct PlatformRig {
    QTemporaryDir dir;
    SettingsStore store{dir.path()};
    MemorySecrets secrets;
    FakeClock clock;
    FakeLog log;
    FakePasteboard pasteboard;
    FakeKeystroke keys;
    Keystroke keystroke{&keys};
    FakeSoundCue sounds;
    SoundCue feedback{&sounds, &store, SettingKeys::of(SettingKeys::sounds)};
    Clipboard clipboard{pasteboard, keystroke};
    FakeAccessibility accessibility;
    RecordingHotKeys hotKeys;
    FakeKeyTaps keyTaps;
    FakeMouse mouse;
    FakeWorkspace workspace;
    FakePanels panels;
    FakeLoginItem loginItem;
    FakeClaude claude;
    FakeHookSetup hooks;
    FakeAppIcon appIcon;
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

    // Made and ended out of line, so that each test file does not build every fake's code.
    PlatformRig();
    ~PlatformRig();
    Services services();
    // A second store on the same folder, as another process would see the file.
    SettingsStore reread() const { return SettingsStore(dir.path()); }
};
