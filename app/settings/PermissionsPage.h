#pragma once
// The Permissions page: whether the desktop's accessibility bus lets Brisel read other
// applications' selections, the switch that turns it on, whether a notification server
// answers (timers and alerts need one), and a check again.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "desktop/AccessibilityBus.h"
#include "settings/SettingsPage.h"

class BusReading;
class QLabel;
class SettingsCommands;
namespace Kit {
class Note;
class Pill;
class RowText;
} // namespace Kit

class Accessibility;
class Notifier;

class PermissionsPage : public SettingsPage {
    Q_OBJECT
  public:
    PermissionsPage(BriselModel& model, SettingsCommands& commands, AccessibilityBus& bus,
                    Accessibility& accessibility, Notifier& notifier, QWidget* parent = nullptr);
    void refresh() override;

    // Reads the bus's state again; done when the answer shows.
    QCoro::Task<> check();
    // Turns the bus on, then reads it again.
    QCoro::Task<> turnOn();
    AccessibilityBus::State busState() const;
    // Whether a notification server answered the last question; none until it did.
    std::optional<bool> notifications() const { return notifications_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    SettingsCommands& commands_;
    Accessibility& accessibility_;
    Notifier& notifier_;
    BusReading* bus_;
    std::optional<bool> notifications_;
    QCoro::Task<> checkNotifications();
    Kit::RowText* text_;
    QLabel* word_;
    Kit::Pill* turnOn_;
    Kit::Note* note_;
    Kit::RowText* notifyText_;
    QLabel* notifyWord_;
};
