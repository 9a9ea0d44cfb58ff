#pragma once
// The hub of the application's two windows, settings and first run: each is made on first
// use and kept for the whole run; closing one only hides it.

#include <QObject>
#include <QPointer>

#include "settings/SettingsWindow.h"

class App;

class Windows : public QObject {
    Q_OBJECT
  public:
    explicit Windows(SettingsWindow::Context context, QObject* parent = nullptr);
    ~Windows() override;

    // What the windows use, from the application's components.
    static SettingsWindow::Context contextOf(App& app);

    // Brings the model's states up to date and shows the settings window in front, with no
    // field focused.
    void openSettings();
    // Shows the first-run window at its first step; from then on the first run counts as
    // done, even when the window is closed unfinished.
    void showOnboarding();

    QWidget* settings() const { return settings_; }
    QWidget* onboarding() const { return onboarding_; }

  private:
    SettingsWindow::Context c_;
    QPointer<QWidget> settings_;
    QPointer<QWidget> onboarding_;
    bool toldSaveProblem_ = false;
};
