#pragma once
// The About page: the identity card, moving settings between computers, updates, the way
// to the feedback form and the first-run steps again.

#include <QString>

#include "settings/SettingsPage.h"

class QFileDialog;
namespace Kit {
class Pill;
class RowText;
class Switch;
} // namespace Kit

class AboutPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit AboutPage(BriselModel& model, QWidget* parent = nullptr);
    void refresh() override;

    // "Version 1.2. New versions come from github.com/owner/repo releases, …".
    static QString updateLine(const QString& version, const QString& repo);
    // The file dialog of an export or import while it is open.
    QFileDialog* fileDialog() const { return dialog_; }

  private:
    void transfer(bool exporting);

    Kit::RowText* transferText_;
    Kit::RowText* updatesText_;
    Kit::Pill* check_;
    Kit::Pill* install_;
    Kit::Switch* autoUpdate_;
    QWidget* dailyRow_;
    QFileDialog* dialog_ = nullptr;
};
