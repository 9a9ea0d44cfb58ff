#include "shell/Windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "model/BriselModel.h"
#include "settings/SettingsWindow.h"

namespace {

void centre(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

// The near-black, fixed-size look both windows share; the pages fill them later.
QWidget* makeWindow(const QString& title, const QString& placeholder) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setWindowTitle(title);
    window->setAccessibleName(title);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.027f, 0.027f, 0.031f));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    auto* line = new QLabel(placeholder, window);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setAccessibleName(placeholder);
    layout->addWidget(line);
    window->setFixedSize(720, 480);
    centre(window);
    return window;
}

void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

Windows::Windows(BriselModel& model, QObject* parent) : QObject(parent), model_(model) {}

Windows::~Windows() {
    delete settings_;
    delete onboarding_;
}

void Windows::openSettings() {
    model_.refresh();
    if (!settings_) {
        settings_ = new SettingsWindow(model_);
        settings_->setProperty(hubProperty, QVariant::fromValue<QObject*>(this));
        centre(settings_);
    }
    bringToFront(settings_);
    // After the window has taken focus: no field of the page starts focused.
    QTimer::singleShot(0, this, [window = settings_] {
        if (window && window->focusWidget()) window->focusWidget()->clearFocus();
    });
}

void Windows::showOnboarding() {
    model_.setOnboardingStep(0);
    if (!onboarding_)
        onboarding_ = makeWindow(QStringLiteral("Welcome to Brisel"),
                                 QStringLiteral("The first-run steps are not built yet."));
    bringToFront(onboarding_);
    model_.setOnboarded(true);
}
