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
#include "model/LiveState.h"
#include "model/Observable.h"
#include "model/PerApp.h"
#include "model/Services.h"
#include "model/Setting.h"
#include "model/Targets.h"
#include "records/CustomAction.h"
#include "records/Snippet.h"
#include "records/Usage.h"
#include "services/SettingsStore.h"
#include "text/Instant.h"

// A stored setting (a row of SettingsTable.h): declares each row's getter, its second column,
// and setter, `set` and its third column (automatic() / setAutomatic(), numberKeys() /
// setNumberKeys(), ...: grep the third column, `NumberKeys`, for the row). The setter also
// writes the value under its key and runs what a change of it triggers; the setters' bodies
// are BRISEL_SETTER's, in model/BriselModelSettings.cpp.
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
    // Of the platform the model keeps the settings store, the clock, the log and the Claude
    // tool's presence (the AI provider's default); each must outlive the model, and so must the
    // live state, whose stored key that default depends on.
    BriselModel(const Services& platform, const LiveState& live, QObject* parent = nullptr);
    ~BriselModel() override;

    // The observable fields that are not settings: the model's own, then those the
    // components keep and store through assign() (the bar's and the clipboard history's).
    enum class Field : std::uint8_t {
        sessions,
        hasHotKey,
        hasCaptureKey,
        recordingShortcut,
        recordingCapture,
        pinned,
        askText,
        clipSearch,
        saveProblem,
    };
    Q_ENUM(Field)

    // One setting read straight from a store the way the loader reads it, its stored form and
    // default travelling together from the table: for whatever reads the settings file
    // without the model (the look, the Claude client, the sound cue, the hook's answer).
    // readStored() gives none where read() would give the default. Defined in model/SettingRead.h.
    template <Setting S> static auto read(const SettingsStore& store);
    template <Setting S> static auto readStored(const SettingsStore& store);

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
    // The keyring has said whether the API key is stored (the live state's hasAPIKey): the
    // AI provider's default, if it waited for that, is written now unless the user chose.
    void keyringAnswered();

    // Settings commands.
    void exclude(const QString& appID);
    void include(const QString& appID);
    bool isHidden(Action action, const QString& appID) const;
    void setHidden(Action action, const QString& appID, bool hidden);
    void addAppBar(const QString& appID);
    void removeAppBar(const QString& appID);
    // Counts one use of the named action today and, with an application, in that
    // application's counts; both counters go to the settings file in one write.
    void countUse(std::string_view name, const std::optional<QString>& appID);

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
    // A setting could not be written, with the line that says why ("Could not save the
    // settings: No space left on device."); sent for each failed write.
    void saveFailed(const QString& line);

  private:
    // A row of the table as read() needs it; specialised in model/SettingRead.h.
    template <Setting S> struct Row;

    SettingsStore& store_;
    Clock& clock_;
    Log& log_;
    ClaudeService& claude_;
    const LiveState& live_;

    // The settings, in load order.
#define BRISEL_UNTIL_LOADED(start, fallback) start
    BRISEL_SETTINGS(BRISEL_SETTING_FIELD)
#undef BRISEL_UNTIL_LOADED

    // The Claude Code sessions the menu lists, kept by the sessions component.
    BRISEL_FIELD(std::vector<ClaudeSession>, sessions, Sessions)
    // Whether the desktop gave us each hot key (a refused grab gives none).
    BRISEL_FIELD(bool, hasHotKey, HasHotKey)
    BRISEL_FIELD(bool, hasCaptureKey, HasCaptureKey)

    // A shortcut is being recorded (the capture one when recordingCapture): the hot keys
    // are off meanwhile.
    BRISEL_FIELD(bool, recordingShortcut, RecordingShortcut)
    BRISEL_FIELD(bool, recordingCapture, RecordingCapture)

    // Why the last write of a setting failed, until one succeeds: the settings window shows it.
    BRISEL_FIELD(std::optional<QString>, saveProblem, SaveProblem)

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

    // What an assignment of a setting triggers (the table's last column): nothing, until a
    // reader next reads it; a subscriber to the change notices, named at the row; or the
    // model's own follow-up.
    void noFollowUp() {}
    void observed() {}
    void keepOnlyPinsWithoutHistory();

    SettingsStore& store() const {
        return store_;
    }
    Instant now() const {
        return clock_.now();
    }
    Outcome write(std::string_view key, const std::optional<SettingsValue>& value);
    // Keeps the saveProblem up to date after a write of `what` ("\"sounds\"", "the use
    // counts"), and logs a failure.
    void wrote(const Outcome& written, const QString& what);
    void logUnreadable(const QString& key, const std::string& why);
    // The default provider from the tool and the key known so far.
    AIProvider providerRule() const;
    // Whether loading leaves this setting's default until the keyring has answered.
    bool waitsForKeyring(Setting setting);

    // Whether the keyring has said if a key is stored; until then the provider rule, which
    // depends on it, waits (`providerAfterKeys`) instead of writing a guess.
    bool keysKnown = false;
    bool providerAfterKeys = false;
    // While the stored values and the defaults are assigned: a value the file does not take
    // still applies, being what a read of the file gives.
    bool loading_ = false;
};

#undef BRISEL_SETTING_FIELD
