#pragma once
// One page of the settings window: a column at most 640 wide of the kit's widgets. A page
// is built when first shown and refreshed in place from the model, never rebuilt.

#include <QString>
#include <QWidget>

class BriselModel;
class QVBoxLayout;
namespace Kit {
class Card;
class Note;
} // namespace Kit

class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    SettingsPage(BriselModel& model, QWidget* parent = nullptr);
    // Shows the model's values: when the page is shown and at every update while it shows.
    virtual void refresh() {}

  protected:
    BriselModel& model_;
    void addTitle(const QString& text);
    void addSubtitle(const QString& text);
    void addHeading(const QString& text);
    Kit::Card* addCard();
    Kit::Note* addNote(const QString& text, bool warning = false);
    // A note of our own words whose Markdown emphasis shows; never for text from outside.
    Kit::Note* addMarkdownNote(const QString& text, bool warning = false);
    void add(QWidget* widget);
    // Ends the column; later widgets go above the space that fills the rest.
    void finish();

  private:
    QVBoxLayout* column_;
    QWidget* lastTitle_ = nullptr;
};
