#include "shell/Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "model/BriselModel.h"
#include "model/Parts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsCommands.h"
#include "settings/SettingsWindow.h"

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

Windows::Windows(BriselModel& model, LiveState& live, Parts& parts, QObject* parent)
    : QObject(parent), model_(model), live_(live), parts_(parts) {}

Windows::~Windows() {
    delete settings_;
    delete onboarding_;
}

void Windows::openSettings() {
    parts_.settingsCommands->refresh();
    if (!settings_) {
        settings_ = new SettingsWindow(model_, live_, parts_, [this] { showOnboarding(); });
        centre(settings_);
    }
    bringToFront(settings_);
    // After the window has taken focus: no field of the page starts focused.
    QTimer::singleShot(0, this, [window = settings_] {
        if (window && window->focusWidget()) window->focusWidget()->clearFocus();
    });
}

void Windows::showOnboarding() {
    if (!onboarding_) {
        onboarding_ = new OnboardingView(model_, live_, parts_, [this] {
            model_.setOnboarded(true);
            if (onboarding_) onboarding_->close();
        });
        centre(onboarding_);
    }
    static_cast<OnboardingView*>(onboarding_.data())->setStep(0);
    bringToFront(onboarding_);
    model_.setOnboarded(true);
}
