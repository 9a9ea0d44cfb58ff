/*
 * Draws the bar from a copy of its state and sends every click back to the bar. The constructor
 * builds the widgets once in a fixed vertical order, except the AI panel, which exists only while
 * open. After that draw() refreshes each part in turn, and the strips receive a whole new list of
 * chip descriptions each time. The callbacks in those descriptions call the bar, the actions, the
 * AI runs or the session starter; none of them edits the view's own copy, so a change becomes
 * visible at the next draw().
 */
#include "bar/BarView.h"
#include "look/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "bar/AIPanel.h"
#include "bar/AiRuns.h"
#include "bar/AskField.h"
#include "bar/BarActions.h"
#include "bar/BarSurface.h"
#include "bar/ClipPanel.h"
#include "bar/Counts.h"
#include "bar/ResultRows.h"
#include "bar/RowParts.h"
#include "claude/SessionStarter.h"
#include "desktop/FloatingPanel.h"
#include "desktop/Panels.h"
#include "look/ChipStrip.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "text/Text.h"

namespace {

// The length is passed on because a string view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isIconOnly(Action action) {
    const auto icons = Action::iconOnly();
    return std::find(icons.begin(), icons.end(), action) != icons.end();
}

// Used both for the property given to the floating panel and for painting the card, so the two
// stay equal.
constexpr double kRadius = 11;
// The card's stack: the main row, the ask row, then the sub-panel.
constexpr int kSubPanelSlot = 2;
constexpr int kPreviewCharacters = 60;

// Made on the first call rather than at program start, since a QFont needs the application object
// to exist.
const QFont& kindFont() {
    static const QFont made = Fonts::make(11, QFont::Bold, Fonts::Design::monospaced);
    return made;
}

} // namespace

// The note: plain text in the small font and the accent colour, wrapped within the note
// width, breaking a token longer than a line (a path, base64) anywhere rather than
// widening the bar.
class NoteText : public QWidget {
  public:
    explicit NoteText(QWidget* parent) : QWidget(parent) {
        // The widget never stretches: setText() alone decides its size, from the laid out lines.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString& text() const { return text_; }

    void setText(const QString& text) {
        // The text starts out empty, so comparing it alone would skip the layout and the sizing
        // for a first empty note; laidOut_ tells the two cases apart.
        if (text == text_ && laidOut_) return;
        text_ = text;
        laidOut_ = true;
        setAccessibleName(text);
        layout_ = std::make_unique<QTextLayout>(text, Look::small());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->beginLayout();
        double y = 0, widest = 0;
        // createLine() returns an invalid line once the text is used up, which ends the loop. The
        // width must be set before the height is read, because it decides what the line holds.
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(BarView::kNoteWidth);
            line.setPosition(QPointF(kPad, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout_->endLayout();
        // The natural width makes a short note narrower than the limit. Rounding up keeps the last
        // fraction of a pixel: a widest line of 100.2 gives 101 + 12 = 113.
        setFixedSize(int(std::ceil(widest)) + 2 * kPad, int(std::ceil(y)));
        // A new text may need exactly the same size, and then the resize alone would cause no
        // repaint.
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!layout_) return;
        QPainter painter(this);
        painter.setPen(Look::accent());
        layout_->draw(&painter, QPointF(0, 0));
    }

  private:
    static constexpr int kPad = 6;
    QString text_;
    bool laidOut_ = false;
    std::unique_ptr<QTextLayout> layout_;
};

BarView::BarView(Context context) : c_(context) {
    // Leaves the area outside the card's rounded corners see-through, as paintEvent() draws only
    // the card.
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty(FloatingPanel::kCardRadius, kRadius);
    setAccessibleName(QStringLiteral("Brisel bar"));
    card_ = new QVBoxLayout(this);
    card_->setContentsMargins(4, 4, 4, 4);
    card_->setSpacing(4);
    // Ties the bar's size to its content, so that it grows and shrinks as panels and rows come and
    // go.
    card_->setSizeConstraint(QLayout::SetFixedSize);

    // The main row: kind label, action chips, suggestion and AI, the counter, More and Unpin.
    mainRow_ = new QHBoxLayout();
    mainRow_->setSpacing(4);
    mainRow_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    kindLabel_ = new QLabel(this);
    kindLabel_->setTextFormat(Qt::PlainText);
    kindLabel_->setFont(kindFont());
    kindLabel_->setContentsMargins(6, 0, 6, 0);
    mainRow_->addWidget(kindLabel_);
    leftChips_ = new ChipStrip(this, 4);
    mainRow_->addLayout(leftChips_->layout());
    counts_ = new Counts(this);
    mainRow_->addWidget(counts_);
    rightChips_ = new ChipStrip(this, 4);
    mainRow_->addLayout(rightChips_->layout());
    card_->addLayout(mainRow_);

    // The ask row, in place of the main row while asking.
    askRow_ = new QHBoxLayout();
    askRow_->setSpacing(6);
    askRow_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    askMark_ = new QLabel(this);
    askMark_->setTextFormat(Qt::PlainText);
    askMark_->setFont(Look::font());
    askMark_->setContentsMargins(6, 0, 0, 0);
    askRow_->addWidget(askMark_);
    askField_ = new AskField(this);
    askField_->setFixedSize(kAskWidth, kAskHeight);
    askRow_->addWidget(askField_);
    askChips_ = new ChipStrip(this, 6);
    askRow_->addLayout(askChips_->layout());
    card_->addLayout(askRow_);

    // The sub-panels; at most one shows. The AI panel is made when it opens (see drawSubPanel).
    moreChips_ = new ChipStrip(this, 4);
    // This strip takes index 2 of the card, after the main row and the ask row. kSubPanelSlot
    // relies on that: the AI panel is inserted at the same index and pushes this strip down. An
    // item added above here has to move the constant too.
    card_->addLayout(moreChips_->layout());
    clipPanel_ = new ClipPanel(ClipPanel::Context{c_.model, c_.bar, c_.clips}, this);
    card_->addWidget(clipPanel_, 0, Qt::AlignLeft);
    shareChips_ = new ChipStrip(this, 4);
    card_->addLayout(shareChips_->layout());
    sessionChips_ = new ChipStrip(this, 4);
    card_->addLayout(sessionChips_->layout());

    resultRows_ =
        new ResultRows(ResultRows::Context{c_.bar, c_.actions, c_.runs, c_.pasteboard, c_.cue}, this);
    card_->addWidget(resultRows_, 0, Qt::AlignLeft);
    note_ = new NoteText(this);
    card_->addWidget(note_, 0, Qt::AlignLeft);

    // Children that are not hidden explicitly would appear together with the bar, before a draw
    // has decided whether they belong there.
    for (QWidget* w : std::initializer_list<QWidget*>{kindLabel_, askMark_, askField_, clipPanel_, note_})
        w->hide();
}

BarView::~BarView() = default;

// Works as a pair with showsTitle(), so that a button always has a symbol, a title or both. With
// the icons setting, an action on the icon-only list shows just its symbol and any other action
// just its title.
std::optional<QString> BarView::symbol(Action action, ButtonLabels labels) {
    switch (labels) {
    case ButtonLabels::icons:
        if (isIconOnly(action)) return qs(action.symbol());
        return std::nullopt;
    case ButtonLabels::text:
        return std::nullopt;
    case ButtonLabels::both:
        return qs(action.symbol());
    }
    return std::nullopt;
}

bool BarView::showsTitle(Action action, ButtonLabels labels) {
    return labels != ButtonLabels::icons || !isIconOnly(action);
}

// Runs the action's edit on the selection to show its outcome. An action without an edit, or one
// that would change nothing, gives the plain label.
QString BarView::preview(Action action, const QString& text) {
    const QString label = qs(action.label());
    const QByteArray utf8 = text.toUtf8();
    // The view points into utf8, which therefore has to live until the edit and the comparison are
    // done.
    const std::string_view selected(utf8.constData(), size_t(utf8.size()));
    const std::optional<std::string> edited = action.edit(selected);
    if (!edited || *edited == selected) return label;
    // The prefix is cut by characters, yet comparing byte sizes is enough to see whether anything
    // was cut, and only then is the ellipsis added.
    std::string shown = Text::prefix(*edited, kPreviewCharacters);
    if (shown.size() < edited->size()) shown += "…";
    return label + QStringLiteral(" → ") + QString::fromStdString(shown);
}

void BarView::draw(const BarState& state) {
    // Everything below reads this copy, so it has to be replaced first.
    state_ = state;
    // Controls inside the bar draw in its colours: it is light or dark whatever the desktop is.
    const bool light = Look::isLight();
    // Setting a palette passes it on to the child widgets, so it is done only when the look
    // changes, not at every draw.
    if (paletteLight_ != light) {
        paletteLight_ = light;
        const QColor base = Look::base(light);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, base);
        palette.setColor(QPalette::Text, base);
        palette.setColor(QPalette::PlaceholderText, Look::secondary(light));
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Window, Qt::transparent);
        setPalette(palette);
    }
    // Both rows are drawn each time with opposite flags: the one not shown still has to empty its
    // chips.
    drawMainRow(!state_.asking);
    drawAskRow(state_.asking);
    drawSubPanel();
    resultRows_->draw(state_);
    drawNote();
    update();
}

void BarView::drawMainRow(bool shown) {
    BarSurface& bar = c_.bar;
    const bool isText = state_.kind.is<Kind::Text>();
    kindLabel_->setVisible(shown && !isText);
    counts_->setVisible(shown);
    if (!shown) {
        // A strip is a layout here and is hidden by giving it no chips.
        leftChips_->set({});
        rightChips_->set({});
        return;
    }
    if (!isText) {
        const QString name = qs(state_.kind.name()).toUpper();
        if (kindLabel_->text() != name) {
            kindLabel_->setText(name);
            kindLabel_->setAccessibleName(name);
        }
        // Set at every draw, outside the check for a new name, because the accent colour may
        // change while the name stays.
        RowParts::setTextColor(kindLabel_, Look::accent());
    }

    const std::optional<int>& focus = bar.focus();
    // The position in this list is the focus position, so the chips must be added in the same
    // order.
    const std::vector<Action> actions = bar.barActions(state_);
    const std::vector<Action> smart = Action::smart(state_.kind);
    const ButtonLabels labels = c_.model.buttonLabels();
    const QString text = state_.text;
    std::vector<ChipSpec> left;
    left.reserve(actions.size() + 2);
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action action = actions[i];
        const bool isSmart = std::find(smart.begin(), smart.end(), action) != smart.end();
        ChipSpec chip;
        chip.title = qs(action.label());
        chip.style = isSmart ? Chip::Style::smart() : Chip::Style::plain(false);
        chip.symbol = symbol(action, labels);
        chip.showsTitle = showsTitle(action, labels);
        // An empty focus equals no index, so without a focus no chip is marked.
        chip.focused = focus == int(i);
        // The action and the text are held by value, because the chip outlives this call. The edit
        // behind the preview runs only when the tip is asked for.
        chip.toolTip = [action, text] { return preview(action, text); };
        // The capture names c_.actions explicitly: in this function the plain name is the local
        // vector, and a reference to that would dangle once the drawing is done.
        chip.action = [&actions = c_.actions, action] { actions.perform(action); };
        left.push_back(std::move(chip));
    }
    // The suggestion sits between the actions and the AI button but takes no focus position, so
    // the arrow keys pass over it.
    if (std::optional<AiRuns::Suggestion> suggested = c_.runs.suggestion(state_)) {
        ChipSpec chip;
        chip.title = QStringLiteral("✦ ") + suggested->title;
        chip.style = Chip::Style::aiItem();
        chip.toolTip = [reason = suggested->reason] { return reason; };
        chip.action = std::move(suggested->run);
        left.push_back(std::move(chip));
    }
    // With 4 actions the AI button has focus position 4 and More has 5. The suggestion and the
    // Unpin chip are not counted.
    const int n = int(actions.size());
    ChipSpec ai;
    ai.title = isText ? QStringLiteral("✦ AI ▾") : QStringLiteral("Ask AI");
    ai.style = Chip::Style::ai(state_.open == BarState::Sub::ai);
    ai.focused = focus == n;
    ai.action = [&bar] { bar.toggle(BarState::Sub::ai); };
    left.push_back(std::move(ai));
    leftChips_->set(std::move(left));

    counts_->draw(text);

    std::vector<ChipSpec> right;
    ChipSpec more;
    more.title = QStringLiteral("▾");
    more.name = QStringLiteral("More");
    // The clipboard and share panels keep More lit as well. Pressing it then asks for the More
    // panel itself, which replaces the open one instead of just closing it.
    const bool moreOpen = state_.open == BarState::Sub::more || state_.open == BarState::Sub::clips ||
                          state_.open == BarState::Sub::share;
    more.style = Chip::Style::plain(moreOpen);
    more.focused = focus == n + 1;
    more.toolTip = [] { return QStringLiteral("More"); };
    more.action = [&bar] { bar.toggle(BarState::Sub::more); };
    right.push_back(std::move(more));
    // A pinned bar has the chip in the main row; an unpinned one offers it in the More panel, so
    // it is never in both.
    if (bar.pinned()) right.push_back(pinChip());
    rightChips_->set(std::move(right));
}

// The look and the tip are fixed at the draw, while the click reads the pin afresh and flips
// whatever it is by then. The render afterwards moves the chip to its other place.
ChipSpec BarView::pinChip() const {
    BarSurface& bar = c_.bar;
    const bool pinned = bar.pinned();
    ChipSpec pin;
    pin.title = pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    pin.style = Chip::Style::plain(pinned);
    pin.symbol = pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin");
    pin.showsTitle = false;
    pin.toolTip = [pinned] {
        return pinned ? QStringLiteral("Unpin: close on the next click")
                      : QStringLiteral("Pin: keep the bar open");
    };
    pin.action = [&bar] {
        bar.setPinned(!bar.pinned());
        bar.render();
    };
    return pin;
}

void BarView::drawAskRow(bool shown) {
    askMark_->setVisible(shown);
    askField_->setVisible(shown);
    if (!shown) {
        askChips_->set({});
        // With the ask row gone, key focus goes to the clipboard panel if that is open, and
        // otherwise stays with the bar itself.
        proxyFocusTo(state_.open == BarState::Sub::clips ? clipPanel_ : nullptr);
        return;
    }
    BarSurface& bar = c_.bar;
    const bool followUp = state_.followBase.has_value();
    const QString mark = followUp ? QStringLiteral("↻") : QStringLiteral("✦");
    if (askMark_->text() != mark) askMark_->setText(mark);
    RowParts::setTextColor(askMark_, Look::ai());
    // The bar owns the question: each draw passes its text in, and the first callback writes what
    // was typed back, so a redraw does not lose it.
    askField_->update(bar.askText(),
                      followUp ? QStringLiteral("Follow up: shorter, more formal, add a greeting…")
                               : QStringLiteral("Ask Claude to do anything with the selection…"),
                      {[&bar](const QString& text) { bar.setAskText(text); },
                       [&runs = c_.runs] { runs.submitAsk(); }, [&bar] { bar.hide(); }});
    // The follow-up hint is longer than the question's: it shows whole, never cut.
    askField_->setFixedWidth(std::max(kAskWidth, askField_->placeholderWidth()));

    std::vector<ChipSpec> chips(2);
    chips[0].title = followUp ? QStringLiteral("Send") : QStringLiteral("Ask");
    chips[0].style = Chip::Style::ai(false);
    chips[0].action = [&runs = c_.runs] { runs.submitAsk(); };
    chips[1].title = QStringLiteral("✕");
    chips[1].name = QStringLiteral("Close");
    chips[1].action = [&bar] { bar.hide(); };
    askChips_->set(std::move(chips));

    // The panel is made key at this render and hands its focus to the field.
    proxyFocusTo(askField_);
}

// Runs at every draw, so an unchanged target is left alone. A null target removes the proxy.
void BarView::proxyFocusTo(QWidget* target) {
    if (focusProxy() != target) setFocusProxy(target);
}

void BarView::drawSubPanel() {
    BarSurface& bar = c_.bar;
    BarActions& actions = c_.actions;
    const BarState::Sub open = state_.open;

    // Made while open only: hidden tiles would still be buttons to a screen reader.
    if (open == BarState::Sub::ai) {
        // Further draws while the panel stays open reuse the same widget; only opening it again
        // makes a new one.
        if (!aiPanel_) {
            aiPanel_ =
                new AIPanel(AIPanel::Context{c_.model, c_.bar, c_.actions, c_.runs, c_.sessions}, this);
            card_->insertWidget(kSubPanelSlot, aiPanel_, 0, Qt::AlignLeft);
        }
        aiPanel_->draw(state_.foreign);
        aiPanel_->show();
    } else if (aiPanel_) {
        // A tile's click may have closed the panel: it goes later.
        Widgets::discard(card_, aiPanel_);
        // Cleared at once, so that no later draw touches a widget about to go and the next opening
        // builds another.
        aiPanel_ = nullptr;
    }

    // This list and the two further down start empty and are set whether or not their panel is
    // open: that is how a closed panel loses its chips.
    std::vector<ChipSpec> more;
    if (open == BarState::Sub::more) {
        const auto add = [&more, &actions](Action action) {
            ChipSpec chip;
            chip.title = qs(action.label());
            chip.symbol = qs(action.symbol());
            chip.action = [&actions, action] { actions.perform(action); };
            more.push_back(std::move(chip));
        };
        for (const Action action : Action::more(state_.kind))
            add(action);
        more.push_back(ChipSpec::divider());
        for (const Action action : Action::workflow())
            add(action);
        if (!bar.pinned()) {
            more.push_back(ChipSpec::divider());
            more.push_back(pinChip());
        }
    }
    moreChips_->set(std::move(more));

    // The clipboard panel keeps its search field; it is drawn at every render it shows in.
    if (open == BarState::Sub::clips) clipPanel_->draw(state_);
    // Shown only after it has been drawn, so that it does not appear with old content.
    clipPanel_->setVisible(open == BarState::Sub::clips);

    std::vector<ChipSpec> share;
    if (open == BarState::Sub::share)
        for (int i = 0; i < int(state_.shareServices.size()); ++i) {
            ChipSpec chip;
            chip.title = state_.shareServices[i];
            // The position is handed over, not the name, so it has to match the order of the
            // state's list of services as drawn.
            chip.action = [&actions, i] { actions.shareWith(i); };
            share.push_back(std::move(chip));
        }
    shareChips_->set(std::move(share));

    std::vector<ChipSpec> sessions;
    if (open == BarState::Sub::sessions) {
        SessionStarter& claude = c_.sessions;
        // The sessions come from the model at each draw, not from the bar's state.
        for (const ClaudeSession& session : c_.model.sessions()) {
            ChipSpec chip;
            chip.title = session.project;
            chip.symbol = QStringLiteral("terminal");
            chip.toolTip = [] {
                return QStringLiteral("Paste the selection into this Claude Code session's prompt");
            };
            // Text and session are copied into the callback: the click sends the selection this
            // chip was drawn for, even if the state has been replaced since.
            chip.action = [&claude, text = state_.text, session] { claude.send(text, session); };
            sessions.push_back(std::move(chip));
        }
    }
    sessionChips_->set(std::move(sessions));
}

void BarView::drawNote() {
    note_->setVisible(state_.note.has_value());
    // Without a note the widget is only hidden and keeps its last text and size.
    if (state_.note) note_->setText(*state_.note);
}

std::vector<Chip*> BarView::chips(Strip strip) const {
    switch (strip) {
    case Strip::main: {
        // Left to right as on screen. The suggestion and Unpin are included, so an index here can
        // differ from the focus position.
        std::vector<Chip*> out = leftChips_->chips();
        const std::vector<Chip*> right = rightChips_->chips();
        out.insert(out.end(), right.begin(), right.end());
        return out;
    }
    case Strip::ask:
        return askChips_->chips();
    case Strip::more:
        return moreChips_->chips();
    case Strip::share:
        return shareChips_->chips();
    case Strip::sessions:
        return sessionChips_->chips();
    }
    return {};
}

// The counter is asked first, then each strip until one gives a tip that is not empty. A control
// belonging to none of them gets an empty string.
QString BarView::toolTipOf(const QWidget* control) const {
    if (control == counts_) return counts_->toolTipText();
    for (const ChipStrip* strip :
         {leftChips_, rightChips_, askChips_, moreChips_, shareChips_, sessionChips_})
        if (QString tip = strip->toolTipOf(control); !tip.isEmpty()) return tip;
    return {};
}

QWidget* BarView::note() const {
    return note_;
}

// May still return an earlier note after it was hidden, so visibility has to be checked through
// note().
QString BarView::noteText() const {
    return note_->text();
}

// Paints only the card; the child widgets draw themselves on top. The last argument tells the
// painter when the desktop does not composite.
void BarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Look::paintCard(painter, QRectF(rect()), kRadius, Look::isLight(), !c_.panels.composites());
}
