#pragma once
// The one object that holds the running application's state: every setting (each written
// to the settings store the moment it changes), what the settings window and the bar show,
// and the handles of the machinery that watches the user. Main thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "records/CustomAction.h"
#include "text/Instant.h"
#include "records/Snippet.h"
#include "actions/Transforms.h"
#include "records/Usage.h"
#include "bar/Theme.h"
#include "claude/ClaudeClient.h"
#include "claude/ClaudeModel.h"
#include "desktop/FloatingPanel.h"
#include "desktop/HotKey.h"
#include "desktop/KeyTap.h"
#include "desktop/MouseMonitor.h"
#include "services/SettingsStore.h"
#include "desktop/Shortcut.h"
#include "model/BarState.h"
#include "model/ClaudeSession.h"
#include "model/Clip.h"
#include "model/Services.h"
#include "model/Targets.h"

// Per application (desktop-file id), the identifiers of the actions hidden from its bar.
using AppHidden = std::map<QString, QStringList>;
// Per application, per action identifier, how often it was used there.
using AppCounts = std::map<QString, std::map<QString, int64_t>>;

// An observable field: the setter announces the change (willChange) and then stores it.
#define BRISEL_FIELD(Type, name, Name)                                                                       \
  public:                                                                                                    \
    const Type& name() const {                                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set##Name(Type value) {                                                                             \
        Q_EMIT willChange(#name);                                                                            \
        name##_ = std::move(value);                                                                          \
    }                                                                                                        \
                                                                                                             \
  private:                                                                                                   \
    Type name##_;

// A stored setting: the setter also writes it under its key (the field's name) and runs
// what a change of it triggers.
#define BRISEL_SETTING(Type, name, Name)                                                                     \
  public:                                                                                                    \
    const Type& name() const {                                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set##Name(Type value);                                                                              \
                                                                                                             \
  private:                                                                                                   \
    Type name##_;

class BriselModel : public QObject {
    Q_OBJECT
  public:
    // Every service but appIcon must be set and outlive the model.
    explicit BriselModel(Services services, QObject* parent = nullptr);
    ~BriselModel() override;

    const Services& services() const { return services_; }

    // Defaults the settings fall back to.
    static Shortcut defaultShortcut();
    static Shortcut defaultCaptureShortcut();
    static QStringList defaultAIBlockedApps();
    static std::vector<Snippet> defaultSnippets();
    static inline const QString defaultUpdateRepo = QStringLiteral("brisel-app/brisel");
    // The start value of lastRender.
    static inline const Instant distantPast = Instants::fromUnixSeconds(-62135596800.0);

    // Reads every stored setting in a fixed order, assigns each through its setter (so it
    // is written back) and registers both hot keys.
    void loadSettings();
    // Releases both hot keys and, unless a shortcut is being recorded, registers them again.
    void registerShortcut();

    // Settings commands.
    void exclude(const QString& appID);
    void include(const QString& appID);
    bool isHidden(Action action, const QString& appID) const;
    void setHidden(Action action, const QString& appID, bool hidden);
    void addAppBar(const QString& appID);
    void removeAppBar(const QString& appID);
    void installHooks();
    void removeHooks();
    void setOtherPermissionHooks(bool on);
    void testAI();
    void refresh();
    void setOpensAtLogin(bool on);
    void pasteAPIKey();
    void checkClaude();

    // Drops the sessions whose application has quit or whose last event is a day old.
    void pruneSessions();
    // Starts the key tap once the process may watch keys; harmless when one runs.
    void startKeyTap();

  Q_SIGNALS:
    // Before an observable field changes; `field` is its name.
    void willChange(const char* field);

  private:
    Services services_;

    // Fields 1 to 63: observable. Declared in this order; the constructor sets them in it.
    BRISEL_SETTING(bool, automatic, Automatic)
    BRISEL_FIELD(bool, trusted, Trusted)

  public:
    // Mirrors the login item; setOpensAtLogin(bool) is the command that changes it.
    bool opensAtLogin() const { return opensAtLogin_; }

  private:
    void assignOpensAtLogin(bool value) {
        Q_EMIT willChange("opensAtLogin");
        opensAtLogin_ = value;
    }
    bool opensAtLogin_;
    BRISEL_SETTING(bool, claudeAlerts, ClaudeAlerts)
    BRISEL_SETTING(bool, approveFromAlert, ApproveFromAlert)
    BRISEL_SETTING(SearchEngine, searchEngine, SearchEngine)
    BRISEL_SETTING(QStringList, excludedApps, ExcludedApps)
    BRISEL_SETTING(AppHidden, appHidden, AppHidden)
    BRISEL_SETTING(std::vector<CustomAction>, customActions, CustomActions)
    BRISEL_SETTING(std::vector<Snippet>, snippets, Snippets)
    BRISEL_SETTING(bool, snippetsOn, SnippetsOn)
    BRISEL_SETTING(bool, keepClipboardHistory, KeepClipboardHistory)
    BRISEL_SETTING(NotesTarget, notesTarget, NotesTarget)
    BRISEL_SETTING(bool, numberKeys, NumberKeys)
    BRISEL_SETTING(BarTheme, barTheme, BarTheme)
    BRISEL_SETTING(ButtonLabels, buttonLabels, ButtonLabels)
    BRISEL_SETTING(AccentChoice, accent, Accent)
    BRISEL_SETTING(bool, keyboardSelections, KeyboardSelections)
    BRISEL_SETTING(bool, ignoreCodeWords, IgnoreCodeWords)
    BRISEL_SETTING(bool, learnFavourites, LearnFavourites)
    BRISEL_SETTING(bool, sounds, Sounds)
    BRISEL_SETTING(Shortcut, shortcut, Shortcut)
    BRISEL_SETTING(AIProvider, aiProvider, AiProvider)
    BRISEL_SETTING(QString, settingsPage, SettingsPage)
    BRISEL_SETTING(std::optional<QString>, lastAI, LastAI)
    BRISEL_SETTING(AppCounts, appCounts, AppCounts)
    BRISEL_SETTING(bool, onboarded, Onboarded)
    BRISEL_SETTING(Model, quickModel, QuickModel)
    BRISEL_SETTING(Model, writeModel, WriteModel)
    BRISEL_SETTING(bool, redactSecrets, RedactSecrets)
    BRISEL_SETTING(bool, redactPersonal, RedactPersonal)
    BRISEL_SETTING(QStringList, aiBlockedApps, AiBlockedApps)
    BRISEL_SETTING(Shortcut, captureShortcut, CaptureShortcut)
    BRISEL_SETTING(TaskTarget, taskTarget, TaskTarget)
    BRISEL_SETTING(QString, obsidianVault, ObsidianVault)
    BRISEL_SETTING(QString, notionPage, NotionPage)
    BRISEL_SETTING(bool, autoUpdate, AutoUpdate)
    BRISEL_SETTING(QStringList, smartOff, SmartOff)
    BRISEL_SETTING(bool, showSuggestion, ShowSuggestion)
    BRISEL_SETTING(QString, updateRepo, UpdateRepo)

    BRISEL_FIELD(HookSetup::Status, hookStatus, HookStatus)
    BRISEL_FIELD(std::optional<QString>, hookMessage, HookMessage)
    BRISEL_FIELD(std::optional<QString>, aiTest, AiTest)
    BRISEL_FIELD(bool, hasAPIKey, HasAPIKey)
    BRISEL_FIELD(std::optional<QString>, keyMessage, KeyMessage)
    BRISEL_FIELD(std::optional<bool>, claudeSignedIn, ClaudeSignedIn)
    BRISEL_FIELD(bool, claudeLooking, ClaudeLooking)
    BRISEL_FIELD(std::optional<QString>, claudeMessage, ClaudeMessage)
    BRISEL_FIELD(std::vector<ClaudeSession>, sessions, Sessions)
    // Assigning it stores the pinned entries when they changed.
    BRISEL_SETTING(std::vector<Clip>, clips, Clips)
    BRISEL_FIELD(QString, clipSearch, ClipSearch)
    BRISEL_FIELD(bool, recordingCapture, RecordingCapture)
    BRISEL_FIELD(std::optional<Updater::Release>, update, Update)
    BRISEL_FIELD(std::optional<QString>, updateMessage, UpdateMessage)
    BRISEL_FIELD(bool, hasNotionKey, HasNotionKey)
    BRISEL_FIELD(std::optional<QString>, notesMessage, NotesMessage)
    BRISEL_SETTING(Usage, usage, Usage)
    BRISEL_FIELD(std::optional<Instant>, pausedUntil, PausedUntil)
    BRISEL_FIELD(bool, pinned, Pinned)
    BRISEL_FIELD(bool, recordingShortcut, RecordingShortcut)
    BRISEL_FIELD(std::optional<QString>, transferMessage, TransferMessage)
    BRISEL_FIELD(int, onboardingStep, OnboardingStep)
    BRISEL_FIELD(QString, askText, AskText)

  public:
    // Fields 64 to 92: the bar's state and the runtime handles; they announce nothing.
    const std::unique_ptr<FloatingPanel> panel;
    std::vector<std::unique_ptr<MouseMonitor>> monitors;
    std::vector<QMetaObject::Connection> observers;
    std::unique_ptr<HotKey> hotKey;
    std::unique_ptr<HotKey> captureKey;
    std::unique_ptr<QTimer> updateTimer;
    // The selection before the drag and the role under the pointer.
    std::optional<QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>> downProbe;
    std::unique_ptr<KeyTap> keyTap;
    std::unique_ptr<QTimer> trustTimer;
    std::unique_ptr<QTimer> clipTimer;
    uint64_t lastClipChange = 0;
    QString typed;
    QPointF downAt;
    std::optional<QString> selectionAtDown;
    QPointF anchor;
    std::optional<BarState> state;
    std::optional<QUuid> aiRequest;
    const std::unique_ptr<FloatingPanel> alertPanel;
    std::unique_ptr<QTimer> alertTimer;
    std::optional<QString> openRequest;
    std::optional<int> focus;
    Instant lastRender;
    std::unique_ptr<QTimer> selectionCheck;
    const std::unique_ptr<FloatingPanel> toastPanel;
    std::unique_ptr<QTimer> toastTimer;
    // The local key filter while a shortcut is recorded.
    std::unique_ptr<QObject> recorder;
    std::optional<QRect> windowAtDown;
    uint64_t dragCountAtDown = 0;
    std::optional<QRectF> selectionRect;

  private:
    // Reached from the hot keys; the roads behind them come with the bar controller.
    void showFromShortcut();
    void captureScreenText();
    bool handleKey(const KeyTap::Press& press);

    SettingsStore& store() const { return *services_.settings; }
    Instant now() const { return services_.clock->now(); }
    void write(const char* key, const SettingsValue& value);
    void writeJson(const char* key, const std::string& json);
    void logUnreadable(const QString& key, const std::string& why);
    // The default provider from the tool and the key known so far.
    AIProvider providerRule() const;
    // The model starts without waiting for the keyring: these fill in what it answers.
    QCoro::Task<> readKeysAtStart();
    QCoro::Task<> recheckAPIKey();
    QCoro::Task<> runPasteAPIKey();
    QCoro::Task<> runTestAI();
    QCoro::Task<> runCheckClaude();
    void hookOutcome(const std::optional<QString>& failure, const QString& success);

    // Whether the keyring has said if a key is stored; until then the provider rule, which
    // depends on it, waits (`providerAfterKeys`) instead of writing a guess.
    bool keysKnown = false;
    bool providerAfterKeys = false;
};

#undef BRISEL_FIELD
#undef BRISEL_SETTING
