#pragma once
// The first-run window: four steps (welcome, accessibility, Claude, a first try) under a
// header that shows where the user is, with Back and Next below. Made once and kept; every
// showing starts at the first step (setStep(0)). While the window is
// visible, and only then, a one-second tick reads the status again; the accessibility step
// moves on by itself when the desktop's accessibility bus comes on.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "desktop/AccessibilityBus.h"
#include "settings/BusReading.h"

class BriselModel;
class LiveState;
class SettingsCommands;
class BarController;
class QStackedWidget;
namespace Kit {
class Pill;
} // namespace Kit
namespace Onboarding {
class StepCapsule;
class PermissionStep;
class ClaudeStep;
class TryStep;
} // namespace Onboarding

class Accessibility;

class OnboardingView : public QWidget {
    Q_OBJECT
  public:
    static inline const QStringList kSteps = {QStringLiteral("Welcome"), QStringLiteral("Permission"),
                                              QStringLiteral("Claude"), QStringLiteral("Try it")};
    static constexpr int kTickMs = 1000;
    static constexpr int kHeight = 524;

    // `done` ends the flow: the one who shows the window marks the first run done and hides
    // it.
    OnboardingView(BriselModel& model, LiveState& live, SettingsCommands& commands, BarController& bar,
                   AccessibilityBus& bus, Accessibility& accessibility, std::function<void()> done,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    // What the bottom bar offers at a step.
    struct Buttons {
        bool back = false;
        QString right; // "Start using Brisel" runs done; the others go one step on
    };
    static Buttons buttons(int step, bool allowed, bool connected);
    // Signed in to Claude Code (known, not merely not known to be out), or a key stored.
    static bool connected(const LiveState& live);

    // Whether the accessibility step counts as done: the bus answered on and the display
    // has the input extensions.
    bool allowed() const;
    std::optional<AccessibilityBus::State> busState() const { return bus_->state(); }
    bool ticking() const { return tick_.isActive(); }
    // What the tick does: the model's states read again, and the bus asked again unless an
    // answer is still out.
    void tick();
    // Asks the bus; done when its answer shows.
    QCoro::Task<> readBus();
    QCoro::Task<> turnOn();

    // The step shown (0 to 3): Back and Next move it; a visible window redraws at once.
    int step() const { return step_; }
    void setStep(int step);

    // Shows the step and the model's values.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    AccessibilityStatus status(std::optional<AccessibilityBus::State> bus) const;
    void busMoved(std::optional<AccessibilityBus::State> before);
    void pressRight();

    BriselModel& model_;
    LiveState& live_;
    SettingsCommands& commands_;
    Accessibility& accessibility_;
    std::function<void()> done_;
    QTimer tick_;
    std::array<Onboarding::StepCapsule*, 4> capsules_{};
    QStackedWidget* steps_;
    Onboarding::PermissionStep* permission_;
    Onboarding::ClaudeStep* claude_;
    Onboarding::TryStep* try_;
    Kit::Pill* back_;
    Kit::Pill* right_;
    int step_ = 0;
    BusReading* bus_;
};
