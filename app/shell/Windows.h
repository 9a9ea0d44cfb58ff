#pragma once
// The hub of the application's two windows, settings and first run: each is made on first
// use and kept for the whole run; closing one only hides it.

#include <QObject>
#include <QPointer>

class BriselModel;
class LiveState;
struct Parts;
class QWidget;

class Windows : public QObject {
    Q_OBJECT
  public:
    Windows(BriselModel& model, LiveState& live, Parts& parts, QObject* parent = nullptr);
    ~Windows() override;

    // Brings the model's states up to date and shows the settings window in front, with no
    // field focused.
    void openSettings();
    // Shows the first-run window at its first step; from then on the first run counts as
    // done, even when the window is closed unfinished.
    void showOnboarding();

    QWidget* settings() const { return settings_; }
    QWidget* onboarding() const { return onboarding_; }

  private:
    BriselModel& model_;
    LiveState& live_;
    Parts& parts_;
    QPointer<QWidget> settings_;
    QPointer<QWidget> onboarding_;
};
