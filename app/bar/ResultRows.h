#pragma once
// The rows under the bar's first row and sub-panel: one per result of the state. A text
// result is a short row (label, value, Copy, Insert) or, when multiline, a long row (the
// answer box over its header and chips); an event, to-do or contact is an add row.
// Long-lived, owned by the bar view, redrawn in place at every render: a row widget is
// made again only when its form changes, and the costly parts (a word diff, the cut of a
// long answer) are redone only when their texts change.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "bar/DiffText.h"
#include "bar/RowParts.h"
#include "look/Chip.h"
#include "model/BarState.h"

class AiRuns;
class BarActions;
class BarSurface;
class Pasteboard;
class SoundCue;
class QLabel;
class QTextDocument;
class QTextEdit;
class QVBoxLayout;

// One result row. Its controls act on the row as it was last drawn.
class ResultRowView : public QWidget {
  public:
    // The bar its chips change, the actions and AI runs its Add and Follow up run, and the
    // clipboard and cue of Copy.
    struct Context {
        BarSurface& bar;
        BarActions& actions;
        AiRuns& runs;
        Pasteboard& pasteboard;
        SoundCue& cue;
    };

    enum class Form { shortRow, longRow, addRow };
    // Kind text and multiline: long; kind text: short; event, to-do, contact: add.
    static Form formOf(const ResultRow& row);

    virtual Form form() const = 0;
    virtual void draw(const ResultRow& row, const BarState& state) = 0;

    const ResultRow& row() const { return row_; }
    // Its chips, left to right.
    std::vector<Chip*> chips() const { return chips_->chips(); }
    // The tooltip one of its chips shows now, plain text; empty for none.
    QString toolTipOf(const QWidget* chip) const { return chips_->toolTipOf(chip); }

  protected:
    ResultRowView(Context context, QWidget* parent) : QWidget(parent), c_(context) {}
    // The Copy chip: the row's whole value on the clipboard as plain text, the completion
    // cue, and the bar goes.
    void copy();

    Context c_;
    ResultRow row_;
    ChipStrip* chips_ = nullptr;
};

// A one-line value: a converted unit, a colour format, a time elsewhere.
class ShortResultRow : public ResultRowView {
  public:
    static constexpr double kValueWidth = 320;

    ShortResultRow(Context context, QWidget* parent);
    Form form() const override { return Form::shortRow; }
    void draw(const ResultRow& row, const BarState& state) override;

    QLabel* label() const { return label_; }
    QLabel* value() const { return value_; }

  private:
    QLabel* label_;
    QLabel* value_;
};

// The box of a long answer: exactly 400 wide, at most 14 lines of selectable text, the
// last cut with "…". Only as much of the text as can fill the lines is laid out.
class AnswerBox : public QWidget {
  public:
    static constexpr int kWidth = 400;
    static constexpr int kPadding = 10;
    static constexpr int kMaxLines = 14;
    // How many of the text's first characters measure its width per character.
    static constexpr qsizetype kSampleLength = 120;

    explicit AnswerBox(QWidget* parent);
    // Shows the runs. While an answer streams in, its text only grows at the end: once it
    // fills the box, what shows no longer changes and nothing is laid out again.
    void setRuns(std::vector<DiffText::Run> runs);
    QTextEdit* text() const { return text_; }

    // Puts the runs into `document`, cut after `maxLines` lines at its text width, the last
    // line then ending in "…". Lays out only a prefix a little longer than the lines can
    // hold, so a long text costs what a short one does. When something was left out, gives
    // how many characters of the runs decided what shows: runs that begin with the same
    // characters in the same formats show the same.
    static std::optional<qsizetype> fill(QTextDocument& document, const std::vector<DiffText::Run>& runs,
                                         int maxLines);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTextEdit* text_;
    std::vector<DiffText::Run> runs_;
    std::optional<qsizetype> decided_;
};

// An AI answer, streamed or finished: the answer box, then its header and chips.
class LongResultRow : public ResultRowView {
  public:
    LongResultRow(Context context, DiffText::Cache& diffs, QWidget* parent);
    Form form() const override { return Form::longRow; }
    void draw(const ResultRow& row, const BarState& state) override;

    AnswerBox* box() const { return box_; }
    QLabel* header() const { return header_; }

  private:
    // What the box shows; the box is filled again only when it changes.
    struct Shown {
        QString value;
        std::optional<QString> diffFrom;
        QRgb accent = 0;
        bool operator==(const Shown&) const = default;
    };

    DiffText::Cache& diffs_;
    AnswerBox* box_;
    QLabel* header_;
    std::optional<Shown> shown_;
};

// An event, to-do or contact taken from the selection, with the chip that adds it.
class AddRow : public ResultRowView {
  public:
    static constexpr double kLabelWidth = 58;
    static constexpr double kTextWidth = 250;

    AddRow(Context context, QWidget* parent);
    Form form() const override { return Form::addRow; }
    void draw(const ResultRow& row, const BarState& state) override;

    QLabel* label() const { return label_; }
    QLabel* value() const { return value_; }
    QLabel* detail() const { return detail_; }

    // "+ Calendar", "+ Tasks" or "+ Contacts" by the row's kind.
    static QString addTitle(const RowKind& kind);

  private:
    QLabel* label_;
    QLabel* value_;
    QLabel* detail_;
};

class ResultRows : public QWidget {
  public:
    using Context = ResultRowView::Context;
    ResultRows(Context context, QWidget* parent);

    // Shows the rows of `state.results`; hidden when there are none.
    void draw(const BarState& state);

    // The rows as last drawn, top to bottom.
    std::vector<ResultRowView*> rows() const;

  private:
    Context c_;
    QVBoxLayout* layout_;
    std::vector<QPointer<ResultRowView>> rows_;
    DiffText::Cache diffs_;
};
