#pragma once
// What the running system says, as opposed to what the user set: accessibility trust, the
// login item, Claude Code's hooks, the keys in the keyring, the sign-in, an update found and
// the menu's pause. Each field is told by whoever reads the system (the commands, the roads'
// trust poll, the updates); the windows and the menu redraw on the one updated() per
// event-loop turn. It owns no collaborator and runs no command. Main thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

#include "model/Observable.h"
#include "model/Services.h"
#include "text/Instant.h"

class LiveState : public QObject {
    Q_OBJECT
  public:
    // What the desktop says without being waited for: the trust, the login item, the hooks.
    struct System {
        bool trusted = false;
        bool opensAtLogin = false;
        HookSetup::Status hookStatus = HookSetup::Status::notInstalled;
    };
    static System read(Accessibility& accessibility, LoginItem& loginItem, HookSetup& hooks);
    static System read(const Services& platform) {
        return read(*platform.accessibility, *platform.loginItem, *platform.hooks);
    }
    // Starts from what the system said at the start.
    explicit LiveState(System start, QObject* parent = nullptr);
    void set(const System& now);

    // The observable fields: the live state's own, then the messages the settings commands
    // keep and announce through assign().
    enum class Field : std::uint8_t {
        trusted,
        opensAtLogin,
        hookStatus,
        hasAPIKey,
        hasNotionKey,
        claudeSignedIn,
        update,
        updateMessage,
        pausedUntil,
        aiTest,
        keyMessage,
        claudeLooking,
        claudeMessage,
        notesMessage,
        hookMessage,
        transferMessage,
    };
    Q_ENUM(Field)

    // Stores an observable field and tells the observers. Whether the value changed.
    template <class T> bool assign(Field field, T& slot, T value) {
        if (slot == value) return false;
        slot = std::move(value);
        announce(field);
        return true;
    }

  Q_SIGNALS:
    // Once a new value of the field is stored; not sent when it stayed the same.
    void changed(LiveState::Field field);
    // On the event-loop turn after any number of changes: redraw from here.
    void updated();

  private:
    void announce(Field field);
    bool updatePending_ = false;

    BRISEL_FIELD(bool, trusted, Trusted)
    // Mirrors the login item; SettingsCommands::setOpensAtLogin changes the item itself.
    BRISEL_FIELD(bool, opensAtLogin, OpensAtLogin)
    BRISEL_FIELD(HookSetup::Status, hookStatus, HookStatus)
    // Whether the keyring holds each key; false until it has answered.
    BRISEL_FIELD(bool, hasAPIKey, HasAPIKey)
    BRISEL_FIELD(bool, hasNotionKey, HasNotionKey)
    // Nothing until the Claude Code tool has answered.
    BRISEL_FIELD(std::optional<bool>, claudeSignedIn, ClaudeSignedIn)
    // The newer release the update check found, and what the updates last said.
    BRISEL_FIELD(std::optional<Updater::Release>, update, Update)
    BRISEL_FIELD(std::optional<QString>, updateMessage, UpdateMessage)
    // Opening the bar is off until then (the menu's pause).
    BRISEL_FIELD(std::optional<Instant>, pausedUntil, PausedUntil)
};
