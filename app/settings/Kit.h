#pragma once
// The widgets every settings page is made of, with the fixed dark look of the settings
// window: texts, cards of divided rows, the row layout, switches, segmented controls,
// pills, key caps, application labels, statistic tiles and the dark text field. They keep
// no state of their own beyond what they show: a page sets their values from the model and
// writes the model from their signals. Every text they show is plain text.

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class AppIndex;

namespace Kit {

// Puts `row` at `index` of `layout` (moving it only when it sits elsewhere) and shows it.
void place(QBoxLayout* layout, QWidget* row, int index);
// Takes `row` out of `layout` and deletes it later: it may be inside its own click handler.
void retire(QBoxLayout* layout, QWidget* row);

// The dark palette of the settings and first-run windows, whatever the desktop's theme.
QPalette darkPalette();
// `root` and every widget under it in Qt's Fusion style (one instance for the whole run),
// so the two windows look the same on every desktop.
void pinStyle(QWidget* root);

// The system font of the kit: Inter, or DejaVu Sans Mono when `mono`.
QFont font(double points, QFont::Weight weight, bool mono = false);
// A label of plain text in `color`.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// The page title, 26 pt bold, 16 pt of space below.
QWidget* title(const QString& text, QWidget* parent = nullptr);
QWidget* subtitle(const QString& text, QWidget* parent = nullptr);
// A section heading, upper-cased.
QWidget* heading(const QString& text, QWidget* parent = nullptr);

// A remark under a card; `warning` draws it in the warning colour. Its text is plain unless
// it is one of our own written as Markdown, whose emphasis then shows (text from outside
// is never Markdown).
class Note : public QWidget {
    Q_OBJECT
  public:
    enum class Form { plain, markdown };
    explicit Note(const QString& text, bool warning = false, QWidget* parent = nullptr,
                  Form form = Form::plain);
    void setText(const QString& text);
    void setWarning(bool warning);
    QLabel* label() const { return label_; }

  private:
    QLabel* label_;
    Form form_;
};

// Rows stacked with a divider between each two visible ones, on a rounded card.
class Card : public QWidget {
    Q_OBJECT
  public:
    explicit Card(QWidget* parent = nullptr);
    // Appends a row (or any full-width content); a hidden child takes no space and no
    // divider.
    void add(QWidget* child);
    void insert(int index, QWidget* child);
    QVBoxLayout* rows() const { return layout_; }
    // The y of every divider drawn, top to bottom.
    std::vector<int> dividers() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* layout_;
};

// A title with an optional subtitle (and a warning line) below.
class RowText : public QWidget {
    Q_OBJECT
  public:
    explicit RowText(const QString& title, const QString& subtitle = QString(), QWidget* parent = nullptr);
    void setTitle(const QString& title);
    // An empty subtitle hides the second line.
    void setSubtitle(const QString& subtitle);
    // An empty warning hides it.
    void setWarning(const QString& warning);
    QString title() const { return title_->text(); }
    // A name from outside (a project, an application) is cut with "…" to the row's width.
    void elideTitle();
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* warningLabel() const { return warning_; }

  private:
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* warning_;
};

// A leading view widened to the free width and trailing controls at their natural size.
class Row : public QWidget {
    Q_OBJECT
  public:
    explicit Row(QWidget* leading, QWidget* parent = nullptr);
    void addTrailing(QWidget* control);
    QWidget* leading() const { return leading_; }

  private:
    QWidget* leading_;
    QHBoxLayout* trailing_;
};

// A button that shows whether it is the current choice, which only the model decides: a
// press (a click, a key, or a screen reader's press or toggle) emits clicked() with the
// state unchanged, and the page shows the model's answer with setChosen.
class ChoiceButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ChoiceButton(QWidget* parent = nullptr);
    void setChosen(bool chosen);

  protected:
    void nextCheckState() override {}
    void checkStateSet() override;

  private:
    bool showing_ = false;
};

// An on-off switch; a press (or a screen reader's toggle) flips it and emits toggled(bool)
// with the new value.
class Switch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit Switch(const QString& accessibleName, QWidget* parent = nullptr);
    // Shows the value without emitting anything.
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    QSize sizeHint() const override { return {51, 31}; }
    // Where the knob is, 0 off to 1 on; between the two while it slides.
    double knob() const { return knob_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A real click or Space flips the state through nextCheckState without checkStateSet;
    // setOn, click() and a screen reader's toggle come through checkStateSet.
    void nextCheckState() override;
    void checkStateSet() override;

  private:
    void slideTo(bool on);
    double knob_ = 0;
    double target_ = 0;
    QVariantAnimation slide_;
};

// One choice out of a few, each a capsule button.
class Segmented : public QWidget {
    Q_OBJECT
  public:
    using Options = std::vector<std::pair<QString, QString>>; // value, title
    Segmented(Options options, const QString& accessibleName, QWidget* parent = nullptr);
    // A value no option has selects none.
    void setSelection(const QString& value);
    QString selection() const { return selection_; }
    QAbstractButton* button(const QString& value) const;

  Q_SIGNALS:
    // Pressed, also when the option was already the selection.
    void chosen(const QString& value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Options options_;
    QString selection_;
    std::vector<ChoiceButton*> buttons_;
};

// A checkable button drawn as a capsule: black text on white when checked, white text on
// `unchecked` otherwise.
void paintCapsule(QAbstractButton& button, const QColor& unchecked);

enum class PillKind { plain, go, danger };

// A capsule button.
class Pill : public QAbstractButton {
    Q_OBJECT
  public:
    Pill(const QString& title, PillKind kind, QWidget* parent = nullptr);
    void setKind(PillKind kind);
    PillKind kind() const { return kind_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PillKind kind_;
};

// A shortcut's keys, one cap per key ("Ctrl", "Alt", "Super", "M").
class KeyCaps : public QWidget {
    Q_OBJECT
  public:
    explicit KeyCaps(const QStringList& keys = {}, QWidget* parent = nullptr);
    void setKeys(const QStringList& keys);
    // The keys joined as they are read: "Ctrl+Alt+Super+M".
    QString keys() const { return keys_; }
    // The keys, one per cap.
    const QStringList& caps() const { return caps_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString keys_;
    QStringList caps_;
};

// An application by its desktop-file id: its icon and name, or the id as text when no
// desktop entry names it.
class AppLabel : public QWidget {
    Q_OBJECT
  public:
    AppLabel(AppIndex& index, const QString& appID, QWidget* parent = nullptr);
    void setAppID(const QString& appID);
    QString appID() const { return appID_; }
    QString name() const { return name_->text(); }
    bool hasIcon() const { return !icon_->isHidden(); }

  private:
    AppIndex& index_;
    QString appID_;
    QLabel* icon_;
    QLabel* name_;
};

// A statistic: a large value over a small label.
class Tile : public QWidget {
    Q_OBJECT
  public:
    Tile(const QString& value, const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return value_; }
    // The size the value is drawn at for the tile's width: 24 pt, down to 12 pt to fit.
    double valuePoints() const;
    QSize sizeHint() const override { return {120, 68}; }
    QSize minimumSizeHint() const override { return {40, 68}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString value_;
    QString label_;
};

// A single-line text field on a rounded dark fill.
class DarkField : public QLineEdit {
    Q_OBJECT
  public:
    DarkField(const QString& placeholder, const QString& accessibleName, bool mono = false,
              QWidget* parent = nullptr);
    // Shows the model's text unless the user is editing this field.
    void showText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Kit
