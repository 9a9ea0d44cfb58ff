#include "model/LiveState.h"

#include "desktop/Accessibility.h"
#include "desktop/LoginItem.h"

LiveState::System LiveState::read(const Services& services) {
    return {.trusted = services.accessibility->trusted(),
            .opensAtLogin = services.loginItem->enabled(),
            .hookStatus = services.hooks->status()};
}

LiveState::LiveState(System start, QObject* parent)
    : QObject(parent), trusted_(start.trusted), opensAtLogin_(start.opensAtLogin),
      hookStatus_(start.hookStatus) {}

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
