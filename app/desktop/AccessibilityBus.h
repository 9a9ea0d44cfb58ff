#pragma once
// Whether the desktop's accessibility bus is on, the one permission a Linux user can act
// on: with it off, other applications do not tell us their selected text. Asked of
// org.a11y.Bus over the session bus, each question bounded in time, never on a guess. It is
// on when either of its switches is: toolkits answer for a screen reader as well.
// Applications read the state when they start, so ones started before it came on stay
// silent until they are restarted; in a Wayland session only X11 applications answer.

#include <QDBusConnection>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "base/Result.h"

class AccessibilityBus {
  public:
    enum class State {
        on,
        off,
        unknown, // no session bus, no accessibility bus, or no answer in time
    };
    virtual ~AccessibilityBus() = default;
    // Asked now.
    virtual QCoro::Task<State> state() = 0;
    // Turns it on for the whole session; a failure says why in one line.
    virtual QCoro::Task<Outcome> turnOn() = 0;
    // As last heard, without waiting: for the checks on every gesture (Accessibility::trusted).
    virtual bool switchedOn() const = 0;
    // Calls `changed` on the main thread each time switchedOn() changes, while `context` lives.
    void onSwitch(QObject* context, std::function<void()> changed) {
        listeners_.emplace_back(context, std::move(changed));
    }

  protected:
    // For the implementations, after switchedOn() changed.
    void switched() {
        const auto listeners = listeners_;
        for (const auto& [context, changed] : listeners)
            if (context) changed();
    }

  private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners_;
};

// The org.a11y.Status interface of org.a11y.Bus. The connection and the service's name can
// be given so that tests reach a bus service of their own.
class DBusAccessibilityBus : public AccessibilityBus {
  public:
    static constexpr std::chrono::milliseconds kLimit{2000};
    explicit DBusAccessibilityBus(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString service = QStringLiteral("org.a11y.Bus"),
                                  std::chrono::milliseconds limit = kLimit);
    ~DBusAccessibilityBus() override;
    QCoro::Task<State> state() override;
    QCoro::Task<Outcome> turnOn() override;
    // Off until follow() has read it.
    bool switchedOn() const override;
    // Reads the switches once, waiting at most `limit`, then follows their change notice.
    void follow(std::chrono::milliseconds limit = kFollowLimit);
    static constexpr std::chrono::milliseconds kFollowLimit{1000};

  private:
    class Follower;
    QDBusConnection bus_;
    QString service_;
    std::chrono::milliseconds limit_;
    std::unique_ptr<Follower> follower_;
};

// What the Permissions page and the first-run step show for the accessibility row.
struct AccessibilityStatus {
    bool on = false; // the row's word: "On" or "Off"
    QString subtitle;
    bool offerTurnOn = false; // the "Turn on" button
    QString note;             // shown under the card
    // displayReady: the display has the extensions (Accessibility::displayReady).
    static AccessibilityStatus of(AccessibilityBus::State state, bool displayReady, bool wayland);
    // Whether this session is a Wayland one ($XDG_SESSION_TYPE, else $WAYLAND_DISPLAY).
    static bool inWaylandSession();
};

// No accessibility bus to ask or turn on.
class NoAccessibilityBus final : public AccessibilityBus {
  public:
    QCoro::Task<State> state() override { co_return State::unknown; }
    QCoro::Task<Outcome> turnOn() override {
        co_return QStringLiteral("there is no accessibility bus on this desktop");
    }
    bool switchedOn() const override { return false; }
};
