/*
 * Reads the desktop's state in one go and passes each value through its setter. A value that
 * differs is signalled at once, while redraws wait for one later signal.
 */
#include "model/LiveState.h"

#include "desktop/Accessibility.h"
#include "desktop/LoginItem.h"

LiveState::System LiveState::read(Accessibility& accessibility, LoginItem& loginItem, HookSetup& hooks) {
    return {.trusted = accessibility.trusted(),
            .opensAtLogin = loginItem.enabled(),
            .hookStatus = hooks.status()};
}

LiveState::LiveState(System start, QObject* parent)
    : QObject(parent), trusted_(start.trusted), opensAtLogin_(start.opensAtLogin),
      hookStatus_(start.hookStatus) {}

// Three differing values send changed() three times but updated() once; equal values send neither.
void LiveState::set(const System& now) {
    setTrusted(now.trusted);
    setHookStatus(now.hookStatus);
    setOpensAtLogin(now.opensAtLogin);
}

void LiveState::announce(Field field) {
    Q_EMIT changed(field);
    // One update for everything changed before the loop turns again.
    oncePerTurn(this, updatePending_, [this] { Q_EMIT updated(); });
}
