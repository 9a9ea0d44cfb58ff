/*
 * Makes the settings and first-run windows on demand and turns the first unseen failure to save
 * settings into a desktop notification. Both open paths run alike: a null pointer means make and
 * centre the window, then it is shown, raised and activated, so a reopened window is not centred
 * again. The settings window gets a callback that opens the first-run one. Save failures are
 * listened for from construction on, before either window exists.
 */
#include "shell/Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "bar/BarView.h"
#include "desktop/Notifier.h"
#include "model/BriselModel.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsCommands.h"
#include "shell/App.h"

namespace {

void centre(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

Windows::Windows(SettingsWindow::Context context, QObject* parent) : QObject(parent), c_(std::move(context)) {
    // The settings window shows why a write failed; the tray's own writes fail unseen
    // otherwise, so the first of them is told once.
    const auto tell = [this](const QString& line) {
        // A failure while the settings window is visible leaves the flag unset, so a later one
        // with that window hidden is still notified.
        if (toldSaveProblem_ || (settings_ && settings_->isVisible())) return;
        toldSaveProblem_ = true;
        c_.desktop.notifier.notify(QStringLiteral("Brisel could not save its settings"), line);
    };
    connect(&c_.model, &BriselModel::saveFailed, this, tell);
    // A failure from before the connection emitted its signal unheard; the stored problem covers
    // that case.
    if (const auto& problem = c_.model.saveProblem()) tell(*problem);
}

SettingsWindow::Context Windows::contextOf(App& app) {
    // The service pointers are dereferenced below, so each must be set; processRuns alone is
    // passed as it is.
    const Services& s = app.platform();
    return {app.model(),
            app.live(),
            app.settingsCommands(),
            app.feedbackForm(),
            app.updates(),
            app.bar(),
            {*s.clock, *s.accessibility, *s.accessibilityBus, *s.notifier, *s.workspace, *s.claude, *s.hooks,
             *s.applications, s.processRuns}};
}

Windows::~Windows() {
    delete settings_;
    delete onboarding_;
}

void Windows::openSettings() {
    c_.commands.refresh();
    if (!settings_) {
        settings_ = new SettingsWindow(c_, [this] { showOnboarding(); });
        centre(settings_);
    }
    bringToFront(settings_);
    // After the window has taken focus: no field of the page starts focused.
    QTimer::singleShot(0, this, [window = settings_] {
        // The window may be gone when the timer fires; the captured QPointer is null then.
        if (window && window->focusWidget()) window->focusWidget()->clearFocus();
    });
}

void Windows::showOnboarding() {
    if (!onboarding_) {
        onboarding_ = new OnboardingView(c_.model, c_.live, c_.commands, c_.bar, c_.desktop.accessibilityBus,
                                         c_.desktop.accessibility, [this] {
                                             c_.model.setOnboarded(true);
                                             if (onboarding_) onboarding_->close();
                                         });
        centre(onboarding_);
    }
    // A reused window may still stand at a later step.
    static_cast<OnboardingView*>(onboarding_.data())->setStep(0);
    bringToFront(onboarding_);
    c_.model.setOnboarded(true);
}
