#pragma once
// The bar's card: one long-lived widget that the controller redraws in place from the
// state at every render(). From the top: the first row (the main row, or the ask row while
// asking), the open sub-panel, the result rows and the note. Widgets whose content did not
// change are kept, so the ask field keeps its text, cursor and composition while an answer
// streams in. It reads the model when it draws and observes nothing.

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "actions/Action.h"
#include "look/Chip.h"
#include "model/Appearance.h"
#include "model/BarState.h"

class AIPanel;
class AskField;
class BarClips;
class AiRuns;
class BarActions;
class BarSurface;
class SessionStarter;
class BriselModel;
class ChipStrip;
struct ChipSpec;
class ClipPanel;
class Counts;
class NoteText;
class PanelSystem;
class Pasteboard;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ResultRows;
class SoundCue;

class BarView : public QWidget {
  public:
    // What the view and its panels use: the model for the settings they read and the
    // sessions, custom actions and clips it holds, the bar they draw and change, the parts
    // their controls run (the actions, the AI runs), the sessions and the clipboard history
    // behind two panels, a row's Copy, and the desktop's look.
    struct Context {
        BriselModel& model;
        BarSurface& bar;
        BarActions& actions;
        AiRuns& runs;
        SessionStarter& sessions;
        BarClips& clips;
        Pasteboard& pasteboard;
        SoundCue& cue;
        PanelSystem& panels;
    };

    explicit BarView(Context context);
    ~BarView() override;

    // Updates every part from `state` (a copy kept until the next draw) and the model.
    void draw(const BarState& state);

    enum class Strip { main, ask, more, share, sessions };
    // The chips of a row, left to right; `main` is the main row.
    std::vector<Chip*> chips(Strip strip = Strip::main) const;
    // The tooltip a control of the bar shows now, plain text (empty for none), made only
    // when asked for.
    QString toolTipOf(const QWidget* control) const;

    QLabel* kindLabel() const { return kindLabel_; }
    Counts* counts() const { return counts_; }
    QLabel* askMark() const { return askMark_; }
    AskField* askField() const { return askField_; }
    // The AI panel while it is open, else null.
    AIPanel* aiPanel() const { return aiPanel_; }
    ResultRows* resultRows() const { return resultRows_; }
    ClipPanel* clipPanel() const { return clipPanel_; }
    // The note under the rows; hidden when the state has none.
    QWidget* note() const;
    QString noteText() const;

    // Whether an action's chip shows its symbol and its title, by the button-labels setting.
    static std::optional<QString> symbol(Action action, ButtonLabels labels);
    static bool showsTitle(Action action, ButtonLabels labels);
    // An action chip's tooltip: the label, and what the action's edit makes of `text`
    // (first 60 characters) when it changes it.
    static QString preview(Action action, const QString& text);

    // The note's text is at most this wide; it wraps onto more lines instead.
    static constexpr int kNoteWidth = 400;
    // The ask field's frame.
    static constexpr int kAskWidth = 340;
    static constexpr int kAskHeight = 22;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void drawMainRow(bool shown);
    void drawAskRow(bool shown);
    void drawSubPanel();
    void drawNote();
    // Where the keyboard goes when the panel takes it: the ask field, the clipboard panel.
    void proxyFocusTo(QWidget* target);
    // Unpin at the end of the main row while pinned, else Pin at the end of the More panel.
    ChipSpec pinChip() const;

    Context c_;
    BarState state_;
    QVBoxLayout* card_ = nullptr;
    QHBoxLayout* mainRow_ = nullptr;
    QHBoxLayout* askRow_ = nullptr;
    QLabel* kindLabel_ = nullptr;
    ChipStrip* leftChips_ = nullptr;
    Counts* counts_ = nullptr;
    ChipStrip* rightChips_ = nullptr;
    QLabel* askMark_ = nullptr;
    AskField* askField_ = nullptr;
    ChipStrip* askChips_ = nullptr;
    AIPanel* aiPanel_ = nullptr;
    ChipStrip* moreChips_ = nullptr;
    ChipStrip* shareChips_ = nullptr;
    ChipStrip* sessionChips_ = nullptr;
    ClipPanel* clipPanel_ = nullptr;
    ResultRows* resultRows_ = nullptr;
    NoteText* note_ = nullptr;
    // The theme the palette was last set for.
    std::optional<bool> paletteLight_;
};
