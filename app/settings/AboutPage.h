#pragma once
// The About page: the identity card, moving settings between computers, updates, the way
// to the feedback form and the first-run steps again.

#include <QString>

#include <functional>

#include "settings/SettingsPage.h"

class LiveState;
class QFileDialog;
class Updates;
namespace Kit {
class Pill;
class RowText;
class Switch;
} // namespace Kit

class SettingsCommands;

class AboutPage : public SettingsPage {
    Q_OBJECT
  public:
    // `updates` may be null (no checks); `showFirstRun` shows the first-run window again.
    AboutPage(BriselModel& model, LiveState& live, SettingsCommands& commands, Updates* updates,
              std::function<void()> showFirstRun, QWidget* parent = nullptr);
    void refresh() override;

    // "Version 1.2. New versions come from github.com/owner/repo releases, …".
    static QString updateLine(const QString& version, const QString& repo);
    // The file dialog of an export or import while it is open.
    QFileDialog* fileDialog() const { return dialog_; }

  private:
    void transfer(bool exporting);

    LiveState& live_;
    SettingsCommands& commands_;
    Updates* updates_;
    std::function<void()> showFirstRun_;
    Kit::RowText* transferText_;
    Kit::RowText* updatesText_;
    Kit::Pill* check_;
    Kit::Pill* install_;
    Kit::Switch* autoUpdate_;
    QWidget* dailyRow_;
    QFileDialog* dialog_ = nullptr;
};
