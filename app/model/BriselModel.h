#pragma once
// The one object that holds the running application's settings (each written to the
// settings store the moment it changes) and the state the settings window, the menu and
// the first-run window show. It owns no collaborator and calls none: the components (the
// bar, the roads, the Claude Code sessions, the clipboard history...) are made by the
// composition root (shell/App) and follow the model through its change notices. Main
// thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "actions/Language.h"
#include "actions/Transforms.h"
#include "desktop/Shortcut.h"
#include "model/AIProvider.h"
#include "model/Appearance.h"
#include "model/ClaudeSession.h"
#include "model/Clip.h"
#include "model/PerApp.h"
#include "model/Services.h"
#include "model/Setting.h"
#include "model/Targets.h"
#include "records/CustomAction.h"
#include "records/Snippet.h"
#include "records/Usage.h"
#include "services/SettingsStore.h"
#include "text/Instant.h"

// An observable field held in memory.
#define BRISEL_FIELD(Type, name, Name)                                                                       \
  public:                                                                                                    \
    const Type& name() const {                                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void set##Name(Type value) {                                                                             \
        assign(Field::name, name##_, std::move(value));                                                      \
    }                                                                                                        \
                                                                                                             \
  private:                                                                                                   \
    Type name##_;

// A stored setting (a row of SettingsTable.h): the setter also writes it under its key and
// runs what a change of it triggers.
#define BRISEL_SETTING_FIELD(Type, name, Name, key, transfer, Form, fallback, trigger)                       \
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

    // The observable fields that are not settings: the model's own, then those the
    // components keep and store through assign() (the bar's, the clipboard history's and the
    // settings commands').
    enum class Field : std::uint8_t {
        trusted,
        opensAtLogin,
        hookStatus,
        hasAPIKey,
        hasNotionKey,
        claudeSignedIn,
        update,
        sessions,
        hasHotKey,
        hasCaptureKey,
        aiTest,
        keyMessage,
        claudeLooking,
        claudeMessage,
        updateMessage,
        notesMessage,
        onboardingStep,
        recordingShortcut,
        recordingCapture,
        pausedUntil,
        pinned,
        askText,
        clipSearch,
        hookMessage,
        transferMessage,
    };
    Q_ENUM(Field)

    const Services& services() const { return services_; }

    // Defaults the settings fall back to.
    static Shortcut defaultShortcut();
    static Shortcut defaultCaptureShortcut();
    static QStringList defaultAIBlockedApps();
    static std::vector<Snippet> defaultSnippets();
    // The repository this build was made to update from (CMake's BRISEL_UPDATE_REPO).
    static inline const QString defaultUpdateRepo = Updater::builtInRepo();

    // Reads every stored setting in a fixed order and assigns each through its setter (so
    // it is written back).
    void loadSettings();
    // Deletes the Notion token; hasNotionKey then says what the keyring holds afterwards.
    void removeNotionKey();

    // Settings commands.
    void exclude(const QString& appID);
    void include(const QString& appID);
    bool isHidden(Action action, const QString& appID) const;
    void setHidden(Action action, const QString& appID, bool hidden);
    void addAppBar(const QString& appID);
    void removeAppBar(const QString& appID);
    void testAI();
    void refresh();
    void setOpensAtLogin(bool on);
    void pasteAPIKey();
    void checkClaude();
    // Counts one use of the named action today and, with an application, in that
    // application's counts; both counters go to the settings file in one write.
    void countUse(std::string_view name, const std::optional<QString>& appID);
    // Takes a Notion integration token from the clipboard into the keyring.
    void pasteNotionKey();

    // Stores an observable field and tells the observers; the collaborators keep theirs
    // privately and store them through here too. Whether the value changed.
    template <class T> bool assign(Field field, T& slot, T value) {
        return put(field, slot, std::move(value), [] {});
    }

  Q_SIGNALS:
    // Before a setting is assigned, changed or not.
    void settingWillChange(Setting setting);
    // Once a new value of the setting is stored (and written); not sent when it stayed the same.
    void settingChanged(Setting setting);
    // The same two for the other observable fields.
    void fieldWillChange(BriselModel::Field field);
    void fieldChanged(BriselModel::Field field);
    // On the event-loop turn after any number of changes: redraw from the model here.
    void updated();
    // refresh() has read the live state again: the components look again too (the
    // sessions of quit applications go, a key tap that could not start tries again).
    void refreshed();

  private:
    Services services_;

    // The settings, in load order.
#define BRISEL_UNTIL_LOADED(start, fallback) start
    BRISEL_SETTINGS(BRISEL_SETTING_FIELD)
#undef BRISEL_UNTIL_LOADED

    // Live system state the settings window shows.
    BRISEL_FIELD(bool, trusted, Trusted)

  public:
    // Mirrors the login item; setOpensAtLogin(bool) is the command that changes it.
    bool opensAtLogin() const {
        return opensAtLogin_;
    }

  private:
    bool opensAtLogin_;
    BRISEL_FIELD(HookSetup::Status, hookStatus, HookStatus)
    BRISEL_FIELD(bool, hasAPIKey, HasAPIKey)
    BRISEL_FIELD(bool, hasNotionKey, HasNotionKey)
    BRISEL_FIELD(std::optional<bool>, claudeSignedIn, ClaudeSignedIn)
    BRISEL_FIELD(std::optional<Updater::Release>, update, Update)
    // The Claude Code sessions the menu lists, kept by the sessions component.
    BRISEL_FIELD(std::vector<ClaudeSession>, sessions, Sessions)
    // Whether the desktop gave us each hot key (a refused grab gives none).
    BRISEL_FIELD(bool, hasHotKey, HasHotKey)
    BRISEL_FIELD(bool, hasCaptureKey, HasCaptureKey)

    // What the settings and first-run windows show of their commands.
    BRISEL_FIELD(std::optional<QString>, aiTest, AiTest)
    BRISEL_FIELD(std::optional<QString>, keyMessage, KeyMessage)
    BRISEL_FIELD(bool, claudeLooking, ClaudeLooking)
    BRISEL_FIELD(std::optional<QString>, claudeMessage, ClaudeMessage)
    BRISEL_FIELD(std::optional<QString>, updateMessage, UpdateMessage)
    BRISEL_FIELD(std::optional<QString>, notesMessage, NotesMessage)
    BRISEL_FIELD(int, onboardingStep, OnboardingStep)
    BRISEL_FIELD(bool, recordingShortcut, RecordingShortcut)
    BRISEL_FIELD(bool, recordingCapture, RecordingCapture)

    // Opening the bar is off until then (the menu's pause).
    BRISEL_FIELD(std::optional<Instant>, pausedUntil, PausedUntil)

  private:
    bool updatePending_ = false;

    // Tells before, stores, runs `stored` (a setting's write), then tells of a change and
    // posts the one updated() of this turn.
    template <class Key, class T, class Stored> bool put(Key key, T& slot, T value, Stored stored) {
        tellBefore(key);
        const bool differs = !(slot == value);
        slot = std::move(value);
        stored();
        if (differs) tellChanged(key);
        return differs;
    }
    void tellBefore(Setting setting) {
        Q_EMIT settingWillChange(setting);
    }
    void tellBefore(Field field) {
        Q_EMIT fieldWillChange(field);
    }
    void tellChanged(Setting setting);
    void tellChanged(Field field);
    void announce();
    template <class Form, class T> void storeSetting(Setting setting, std::string_view key, T& slot, T value);

    // What an assignment of a setting triggers (the table's last column).
    void noFollowUp() {}
    void keepOnlyPinsWithoutHistory();
    void forgetAITest() {
        setAiTest(std::nullopt);
    }

    SettingsStore& store() const {
        return *services_.settings;
    }
    Instant now() const {
        return services_.clock->now();
    }
    void write(std::string_view key, const std::optional<SettingsValue>& value);
    void logUnreadable(const QString& key, const std::string& why);
    // The default provider from the tool and the key known so far.
    AIProvider providerRule() const;
    void assignOpensAtLogin(bool value) {
        assign(Field::opensAtLogin, opensAtLogin_, value);
    }
    // The model starts without waiting for the keyring: these fill in what it answers.
    QCoro::Task<> readKeysAtStart();
    // Whether loading leaves this setting's default until the keyring has answered.
    bool waitsForKeyring(Setting setting);
    QCoro::Task<> recheckAPIKey();
    QCoro::Task<> runPasteAPIKey();
    QCoro::Task<> runTestAI();
    QCoro::Task<> runCheckClaude();
    QCoro::Task<> runPasteNotionKey();
    // Drops the clips whose trimmed text is this secret, so the history keeps no copy.
    void forgetClipsOf(const QString& secret);

    // Whether the keyring has said if a key is stored; until then the provider rule, which
    // depends on it, waits (`providerAfterKeys`) instead of writing a guess.
    bool keysKnown = false;
    bool providerAfterKeys = false;

  public:
    // The Claude page's commands. Deletes the API key; hasAPIKey then says what the keyring
    // holds afterwards.
    void removeAPIKey();
    // Starts the Claude Code tool's browser sign-in; claudeMessage says whether it started.
    void signInToClaude();

  private:
    // Deletes the keyring entry of `account`, then shows what the keyring holds afterwards.
    QCoro::Task<> runRemoveKey(QString account, void (BriselModel::*setHas)(bool),
                               void (BriselModel::*setMessage)(std::optional<QString>));
};

#undef BRISEL_FIELD
#undef BRISEL_SETTING_FIELD
