#pragma once
// The feedback page: a bug report or an idea for the maker's feedback service, and the
// thanks once it went. The form's state is the model's, so a half-written report survives
// leaving the page; the page only shows it and writes the user's edits back.

#include "settings/SettingsPage.h"

class FeedbackForm;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
namespace Kit {
class DarkField;
class Note;
class Pill;
class Segmented;
} // namespace Kit

class FeedbackPage : public SettingsPage {
    Q_OBJECT
  public:
    FeedbackPage(BriselModel& model, FeedbackForm& form, QWidget* parent = nullptr);
    void refresh() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show(const FeedbackForm& form);
    // The setup problem, if any, worded for whether the fields show.
    void showProblem();
    void send();

    FeedbackForm& form_;
    Kit::Note* problem_;
    bool problemShown_ = false;
    // Where reports go: the fields under a disclosure, open while the user wants them, and
    // opened by a setup problem; the problem note stands below them, so that they never
    // move while the user types.
    QToolButton* whereToggle_;
    QWidget* setup_;
    Kit::DarkField* address_;
    Kit::DarkField* appId_;
    QWidget* editing_;
    QWidget* thanks_;
    Kit::Segmented* kind_;
    QLabel* findingLabel_;
    QPlainTextEdit* finding_;
    QLabel* desiredLabel_;
    QPlainTextEdit* desired_;
    Kit::DarkField* email_;
    QCheckBox* include_;
    QLabel* includeLabel_;
    QLabel* error_;
    Kit::Pill* send_;
    QLabel* replyLine_;
};
