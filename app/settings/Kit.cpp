/*
 * Supplies the dark building blocks of the settings window, from styled labels and cards of rows
 * to switches, segments, pills, key caps, tiles and text fields. Values come in through setters,
 * which skip needless work where they can, and the user's actions go out as Qt signals. Showing a
 * value is kept apart from editing it: Switch::setOn() blocks signals and
 * ChoiceButton::setChosen() raises a flag, so a page's refresh does not return as an edit. Most
 * controls paint themselves with the Theme colours, and where sizeHint() and paintEvent() measure
 * the same text, the two must change together.
 */
#include "settings/Kit.h"
#include "look/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "look/Fonts.h"
#include "look/Look.h"
#include "settings/AppIndex.h"
#include "settings/Theme.h"

namespace Kit {

// Brings the row to the given index, whether it is new to the layout (indexOf() gives -1) or
// stands elsewhere. The index counts after the removal: moving A in A, B, C to 2 leaves B, C and
// then B, C, A. A row already in place is not touched, only shown.
void place(QBoxLayout* layout, QWidget* row, int index) {
    if (layout->indexOf(row) != index) {
        layout->removeWidget(row);
        layout->insertWidget(index, row);
    }
    row->show();
}

void retire(QBoxLayout* layout, QWidget* row) {
    Widgets::discard(layout, row);
}

QFont font(double points, QFont::Weight weight, bool mono) {
    return Fonts::make(points, weight, mono ? Fonts::Design::monospaced : Fonts::Design::standard);
}

QLabel* label(const QString& text, const QFont& f, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // QLabel guesses the format by default, so a text that happens to look like HTML would be
    // rendered as such; plain text shows it as written.
    l->setTextFormat(Qt::PlainText);
    l->setFont(f);
    // Starts from the label's own palette and changes one role, leaving the others as they were.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

namespace {

// A label inside insets of its own.
QWidget* padded(QLabel* label, QMargins margins, QWidget* parent) {
    // The box takes over the label and is what the callers get back, so the object name they set
    // is found on the inner label and not on the returned widget.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(label);
    label->setParent(box);
    box->setAccessibleName(label->text());
    return box;
}

} // namespace

QPalette darkPalette() {
    QPalette p;
    // All three groups get the same colours, so widgets look alike in an inactive window, and
    // disabled ones do not fade through the palette.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, Theme::window());
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Base, Theme::control());
        p.setColor(group, QPalette::AlternateBase, Theme::card());
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::Button, Theme::control());
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::Highlight, Theme::purple());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, Theme::soft());
        p.setColor(group, QPalette::ToolTipBase, Theme::card());
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Mid, Theme::divider());
        p.setColor(group, QPalette::Dark, Theme::window());
        p.setColor(group, QPalette::Light, Theme::cardEdge());
    }
    return p;
}

// Setting a style on a widget does not reach its children, so each descendant is given it too.
// Widgets created later need another call, which is cheap: those that have the style already are
// skipped.
void pinStyle(QWidget* root) {
    // Owned by the application: the windows drawn in it go before it does.
    static QPointer<QStyle> fusion;
    // The pointer clears itself when the style is destroyed with its application, so a later
    // application gets a new one and not a dangling pointer.
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        fusion->setParent(qApp);
    }
    if (root->style() != fusion) root->setStyle(fusion);
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->style() != fusion) w->setStyle(fusion);
}

QWidget* title(const QString& text, QWidget* parent) {
    QFont f = Kit::font(26, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    auto* l = Kit::label(text, f, Qt::white);
    l->setObjectName(QStringLiteral("title"));
    return padded(l, {0, 0, 0, 16}, parent);
}

QWidget* subtitle(const QString& text, QWidget* parent) {
    auto* l = Kit::label(text, Kit::font(13.5, QFont::Normal), Theme::soft());
    l->setWordWrap(true);
    l->setObjectName(QStringLiteral("subtitle"));
    // Sits in the title's space below: the page takes 10 off the title's margin.
    return padded(l, {0, 0, 0, 6}, parent);
}

QWidget* heading(const QString& text, QWidget* parent) {
    QFont f = Kit::font(11.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    // The accessible name of the box is taken from the label and so is in capitals as well.
    auto* l = Kit::label(text.toUpper(), f, Theme::soft());
    l->setObjectName(QStringLiteral("heading"));
    return padded(l, {14, 18, 14, 7}, parent);
}

namespace {

// What a screen reader says: the words without their Markdown marks.
QString spoken(const QString& text, Note::Form form) {
    if (form == Note::Form::plain) return text;
    // Parsing the Markdown and reading it back as plain text drops the marks: "**Note**" is spoken
    // as "Note".
    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownNoHTML);
    return document.toPlainText();
}

} // namespace

// The form is fixed for the note's life and decides both how the label renders and what a screen
// reader is told; setText() relies on it later.
Note::Note(const QString& text, bool warning, QWidget* parent, Form form) : QWidget(parent), form_(form) {
    label_ = Kit::label(QString(), Kit::font(12, QFont::Normal), Theme::soft(), this);
    if (form_ == Form::markdown) {
        label_->setTextFormat(Qt::MarkdownText);
        // A clicked link is reported by the label's linkActivated signal and is not opened by the
        // label itself.
        label_->setOpenExternalLinks(false);
    }
    label_->setText(text);
    label_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 0);
    layout->addWidget(label_);
    setAccessibleName(spoken(text, form_));
    setWarning(warning);
}

void Note::setText(const QString& text) {
    // The label keeps the source text, Markdown marks included, so the comparison is with what was
    // last passed in.
    if (label_->text() == text) return;
    label_->setText(text);
    setAccessibleName(spoken(text, form_));
}

// Changes the colour alone; the text and the accessible name stay the same for a warning.
void Note::setWarning(bool warning) {
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, warning ? Theme::warn() : Theme::soft());
    label_->setPalette(p);
}

Card::Card(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    // The dividers are drawn in the gaps, which the layout leaves between visible rows only.
    layout_->setSpacing(1);
}

void Card::add(QWidget* child) {
    layout_->addWidget(child);
}

void Card::insert(int index, QWidget* child) {
    layout_->insertWidget(index, child);
}

// Finds the gaps from the rows' current geometry, so the layout must have run. With a first row of
// height 52, the second starts at 53 and its line is at 52. The first visible row gets none, hence
// no line above the top row when the rows before it are hidden.
std::vector<int> Card::dividers() const {
    std::vector<int> ys;
    bool first = true;
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* w = layout_->itemAt(i)->widget();
        // Asks whether the row itself was hidden and not whether it is on screen, so the answer is
        // the same before the window is shown.
        if (!w || w->isHidden()) continue;
        if (!first) ys.push_back(w->geometry().top() - 1);
        first = false;
    }
    return ys;
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on its path; half a pixel of inset puts the stroke on whole
    // pixels inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Look::continuousRect(r, 16);
    p.fillPath(shape, Theme::card());
    p.save();
    // The lines run the card's full width, and the clip cuts them off at the rounded outline.
    p.setClipPath(shape);
    for (int y : dividers())
        p.fillRect(QRect(0, y, width(), 1), Theme::divider());
    // Drops the clip before the edge is drawn, as it would cut away the outer half of that stroke.
    p.restore();
    p.setPen(QPen(Theme::cardEdge(), 1));
    p.drawPath(shape);
}

// Stacks title, subtitle and warning. The subtitle label starts empty and is filled through
// setSubtitle() at the end, so an empty subtitle is hidden from the start and takes no space.
RowText::RowText(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    title_ = Kit::label(title, Kit::font(13.5, QFont::DemiBold), Qt::white, this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    subtitle_ = Kit::label(QString(), Kit::font(12, QFont::Normal), Theme::soft(), this);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setWordWrap(true);
    warning_ = Kit::label(QString(), Kit::font(12, QFont::Normal), Theme::warn(), this);
    warning_->setObjectName(QStringLiteral("rowWarning"));
    warning_->setWordWrap(true);
    warning_->hide();
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    layout->addWidget(warning_);
    setAccessibleName(title);
    setSubtitle(subtitle);
}

namespace {

// One line of plain text, cut with "…" when it is wider than the label.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Asks for no more width than a short name needs, so a long one never widens its row.
    QSize sizeHint() const override {
        return {std::min(QLabel::sizeHint().width(), 120), QLabel::sizeHint().height()};
    }
    // A minimum width of zero lets the layout shrink the label as far as it must; the text is then
    // cut and the controls beside it keep their room.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Cuts for the width at hand on every paint. text() still returns the full title, which
        // setTitle() compares with.
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace

// Swaps the title label for one that cuts long text, taking over its look and object name. title_
// then points to the new label, so setTitle() goes on working, but a pointer to the old one must
// not be kept across this call.
void RowText::elideTitle() {
    auto* elided = new ElidedLabel(title_->text(), this);
    elided->setTextFormat(Qt::PlainText);
    elided->setFont(title_->font());
    elided->setPalette(title_->palette());
    elided->setObjectName(title_->objectName());
    elided->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The new label has to take the old one's place in the layout before the old one is deleted,
    // or the title would lose its position above the subtitle.
    layout()->replaceWidget(title_, elided);
    delete title_;
    title_ = elided;
}

void RowText::setTitle(const QString& title) {
    if (title_->text() == title) return;
    title_->setText(title);
    setAccessibleName(title);
}

void RowText::setSubtitle(const QString& subtitle) {
    if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
    // Runs even when the text is unchanged, as the first call with an empty text must still hide
    // the label.
    subtitle_->setHidden(subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void RowText::setWarning(const QString& warning) {
    if (warning_->text() != warning) warning_->setText(warning);
    warning_->setHidden(warning.isEmpty());
}

// The leading widget takes the stretch, which pushes the trailing controls to the right edge. Its
// accessible name is copied once here, so a later change of the title does not reach the row.
Row::Row(QWidget* leading, QWidget* parent) : QWidget(parent), leading_(leading) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(18);
    leading->setParent(this);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(leading, 1);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    layout->addLayout(trailing_);
    setMinimumHeight(52);
    if (!leading->accessibleName().isEmpty()) setAccessibleName(leading->accessibleName());
}

void Row::addTrailing(QWidget* control) {
    control->setParent(this);
    trailing_->addWidget(control, 0, Qt::AlignVCenter);
}

ChoiceButton::ChoiceButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
}

// Shows a state without it counting as a choice: while the flag is up, checkStateSet() does
// nothing more. A plain setChecked() from the owner would be taken for a screen reader's toggle.
void ChoiceButton::setChosen(bool chosen) {
    showing_ = true;
    setChecked(chosen);
    showing_ = false;
}

// An unchosen button toggled by a screen reader arrives here as checked, so the state before was
// unchecked. The deferred step restores that and emits clicked, and the owner then decides what
// becomes chosen.
void ChoiceButton::checkStateSet() {
    QAbstractButton::checkStateSet();
    if (showing_) return;
    // A screen reader's toggle sets the state itself: put it back and ask as a click does,
    // after the toggle has returned.
    const bool before = !isChecked();
    // With the button as context, the call is dropped if the button is destroyed before the event
    // loop comes round.
    QTimer::singleShot(0, this, [this, before] {
        setChosen(before);
        Q_EMIT clicked(before);
    });
}

Switch::Switch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFixedSize(51, 31);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    slide_.setDuration(300);
    // This curve runs a little past its end and comes back, so knob_ may leave the range 0 to 1
    // for a moment; paintEvent() allows for it.
    slide_.setEasingCurve(QEasingCurve::OutBack);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toDouble();
        update();
    });
}

// For showing a value: no toggled signal goes out, so nothing is written back. The knob still
// moves, as setChecked() reaches checkStateSet() by a virtual call and not by a signal.
void Switch::setOn(bool on) {
    if (isChecked() == on) return;
    const QSignalBlocker block(this);
    setChecked(on);
}

// The path of a user's click. The state is read after the base call, when toggled has already been
// handled: if the page put the old value back, the knob rests where it belongs and does not move.
void Switch::nextCheckState() {
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

// The path of setChecked(), which setOn() uses.
void Switch::checkStateSet() {
    QAbstractButton::checkStateSet();
    slideTo(isChecked());
}

// Moves the knob to 0 for off or 1 for on. A change of mind halfway starts from where the knob is,
// so it turns round without a jump.
void Switch::slideTo(bool on) {
    const double target = on ? 1 : 0;
    // Both paths may report one change: a slide under way goes on undisturbed.
    if (target == target_ && (slide_.state() == QAbstractAnimation::Running || knob_ == target)) return;
    target_ = target;
    slide_.stop();
    // No animation runs in a window nobody sees.
    if (!isVisible()) {
        // The knob is placed at its end at once, so the switch is right when the window first
        // shows.
        knob_ = on ? 1 : 0;
        update();
        return;
    }
    slide_.setStartValue(knob_);
    slide_.setEndValue(on ? 1.0 : 0.0);
    slide_.start();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Colours cannot follow the overshoot, so the mix is held between 0 and 1; the knob's position
    // below uses the raw value and does swing past.
    const double t = std::clamp(knob_, 0.0, 1.0);
    const QColor off(57, 57, 61), on = Theme::ok();
    // Mixes each channel in a straight line: at 0.5 the track is halfway between grey and the on
    // colour.
    const QColor track = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                          off.greenF() + (on.greenF() - off.greenF()) * t,
                                          off.blueF() + (on.blueF() - off.blueF()) * t);
    const QRectF face(0, 0, 51, 31);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(face, 15.5, 15.5);
    // The knob's left edge goes from 2 to 22. It is 27 wide, so at 22 it ends at 49, two pixels
    // short of the width of 51, as on the other side.
    const double x = 2 + knob_ * 20;
    // The knob's soft shadow, three pixels down.
    for (int i = 3; i >= 1; --i) {
        // The rings go from the largest and faintest to the smallest and darkest, with alpha 22,
        // 29 and 44, so they add up to a shade that is densest near the knob.
        p.setBrush(QColor(0, 0, 0, int(0.35 * 255 / (i + 1))));
        p.drawEllipse(QRectF(x - i * 0.5, 2 + 3 - i * 0.5 + 0.5, 27 + i, 27 + i));
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 2, 27, 27));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::purple(), 1.5));
        p.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), 15, 15);
    }
}

namespace {

// One option of a segmented control.
class Segment : public ChoiceButton {
  public:
    Segment(const QString& title, QWidget* parent) : ChoiceButton(parent) {
        setText(title);
        setAccessibleName(title);
        setFont(Kit::font(12.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override {
        // Twelve pixels of room on either side of the title and five above and below.
        return {fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Unchecked segments are transparent, which lets the track painted by the Segmented behind
    // them show through.
    void paintEvent(QPaintEvent*) override { paintCapsule(*this, Qt::transparent); }
};

} // namespace

// Shared by checkable buttons: white with black text when checked, otherwise the given colour with
// white text. The radius is half the height, so the ends are round at any size.
void paintCapsule(QAbstractButton& button, const QColor& unchecked) {
    QPainter p(&button);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = button.rect();
    p.setPen(Qt::NoPen);
    p.setBrush(button.isChecked() ? QColor(Qt::white) : unchecked);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (button.hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::purple(), 1.5));
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), r.height() / 2, r.height() / 2);
    }
    p.setPen(button.isChecked() ? Qt::black : Qt::white);
    p.setFont(button.font());
    p.drawText(r, Qt::AlignCenter, button.text());
}

// Creates one button for each option and keeps buttons_ in the order of options_; setSelection()
// and button() rely on the shared index.
Segmented::Segmented(Options options, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(accessibleName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    // Goes through the member, as the parameter has been moved from by now.
    for (const auto& [value, title] : options_) {
        auto* b = new Segment(title, this);
        b->setObjectName(QStringLiteral("option-") + value);
        layout->addWidget(b);
        buttons_.push_back(b);
        // Each handler keeps its own copy of the value. A click only announces it; selection_
        // changes when the owner answers with setSelection().
        connect(b, &QAbstractButton::clicked, this, [this, value = value] { Q_EMIT chosen(value); });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Sets every button and not just the changed one, which also corrects a button that a click has
// flipped by itself. A value that is not among the options leaves all of them unchecked.
void Segmented::setSelection(const QString& value) {
    selection_ = value;
    for (size_t i = 0; i < options_.size(); ++i)
        buttons_[i]->setChosen(options_[i].first == value);
}

// Gives nullptr for a value that is not an option, so callers must check.
QAbstractButton* Segmented::button(const QString& value) const {
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].first == value) return buttons_[i];
    return nullptr;
}

void Segmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::control());
    const QRectF r = rect();
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

Pill::Pill(const QString& title, PillKind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(title);
    setAccessibleName(title);
    setFont(Kit::font(12.5, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A repaint is enough, because the size depends on the text and not on the kind.
void Pill::setKind(PillKind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

// Room of 16 pixels at each side and 8 above and below: a text 40 wide makes a pill 72 wide.
QSize Pill::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 32, fontMetrics().height() + 16};
}

// Opacity and scale are set before anything is drawn, so the fill, the focus ring and the text all
// fade when disabled and shrink when pressed.
void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QRectF r = rect();
    if (isDown()) {
        // Scaling works from the origin, so the centre is moved there and back; otherwise the pill
        // would shrink towards its top left corner.
        p.translate(r.center());
        p.scale(0.93, 0.93);
        p.translate(-r.center());
    }
    p.setPen(Qt::NoPen);
    if (kind_ == PillKind::go)
        p.setBrush(Theme::go(r));
    else
        p.setBrush(Theme::control());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::purple(), 1.5));
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), r.height() / 2, r.height() / 2);
    }
    // Dark text goes with the gradient of the go kind. A danger pill has the plain fill and
    // differs only in its text.
    p.setPen(kind_ == PillKind::go       ? QColor(26, 13, 4)
             : kind_ == PillKind::danger ? Theme::danger()
                                         : Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

namespace {

QFont capFont() {
    return Kit::font(12, QFont::DemiBold);
}

} // namespace

KeyCaps::KeyCaps(const QStringList& keys, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setKeys(keys);
}

// An empty list is never skipped, so the constructor's first call goes through even when there are
// no keys.
void KeyCaps::setKeys(const QStringList& keys) {
    if (keys == caps_ && !keys_.isEmpty()) return;
    caps_ = keys;
    keys_ = keys.join(QLatin1Char('+'));
    setAccessibleName(keys_);
    updateGeometry();
    update();
}

// A cap is as wide as its text plus 10 but at least 24, with 4 between caps. Texts 12 and 34 wide
// give 24 + 44 + 4 = 72.
QSize KeyCaps::sizeHint() const {
    const QFontMetrics m(capFont());
    int w = 0;
    for (const QString& c : caps_)
        w += std::max(24, m.horizontalAdvance(c) + 10);
    // With no keys the count of gaps would be -1, so it is held at zero.
    w += std::max<int>(0, int(caps_.size()) - 1) * 4;
    return {w, 24};
}

// Measures each cap by the same rule as sizeHint(); if only one of them changed, the caps would be
// cut off or leave a gap.
void KeyCaps::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(capFont());
    const QFontMetrics m(capFont());
    int x = 0;
    const int top = (height() - 24) / 2;
    for (const QString& c : caps_) {
        const int w = std::max(24, m.horizontalAdvance(c) + 10);
        const QRectF cap(x, top, w, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::control());
        p.drawPath(Look::continuousRect(cap, 7));
        p.setPen(Qt::white);
        p.drawText(cap, Qt::AlignCenter, c);
        x += w + 4;
    }
}

AppLabel::AppLabel(AppIndex& index, const QString& appID, QWidget* parent) : QWidget(parent), index_(index) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedSize(24, 24);
    name_ = Kit::label(QString(), Kit::font(13.5, QFont::DemiBold), Qt::white, this);
    name_->setObjectName(QStringLiteral("appName"));
    layout->addWidget(icon_);
    layout->addWidget(name_, 1);
    setAppID(appID);
}

// An app the index does not know is shown by its id and without an icon. The entry is used within
// this call only and is not kept.
void AppLabel::setAppID(const QString& appID) {
    appID_ = appID;
    const AppIndex::Entry* entry = index_.find(appID);
    const QString shown = entry ? entry->name : appID;
    name_->setText(shown);
    setAccessibleName(shown);
    const QIcon icon = entry ? index_.icon(*entry) : QIcon();
    // A hidden icon takes no space in the layout, so the name moves to the left edge.
    icon_->setHidden(icon.isNull());
    if (!icon.isNull()) icon_->setPixmap(icon.pixmap(24, 24));
}

Tile::Tile(const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent), value_(value), label_(label) {
    setAccessibleName(label);
    setAccessibleDescription(value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Tile::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    setAccessibleDescription(value);
    update();
}

// Tries sizes from 24 points down in steps of 0.5 and takes the first at which the value fits
// between margins of 14. A tile 128 wide has room for 100. Nothing goes below 12; paintEvent()
// then cuts the text.
double Tile::valuePoints() const {
    const double room = width() - 28;
    for (double points = 24; points > 12; points -= 0.5)
        if (QFontMetricsF(Kit::font(points, QFont::Black)).horizontalAdvance(value_) <= room) return points;
    return 12;
}

void Tile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::card());
    p.drawPath(Look::continuousRect(rect(), 16));
    const QRectF inner = QRectF(rect()).adjusted(14, 12, -14, -12);
    const QFont valueFont = Kit::font(valuePoints(), QFont::Black);
    const QFont labelFont = Kit::font(11.5, QFont::Normal);
    const QFontMetricsF vm(valueFont), lm(labelFont);
    // Laid out from the bottom: the label stands on the lower margin and the value two pixels
    // above it, so the label stays put when the value's font shrinks.
    const double labelTop = inner.bottom() - lm.height();
    const QRectF valueBox(inner.left(), labelTop - 2 - vm.height(), inner.width(), vm.height());
    // Spans the whole box and not the text, so a short value shows only the first part of the
    // colours.
    QLinearGradient g(valueBox.topLeft(), valueBox.topRight());
    g.setColorAt(0, QColor(255, 177, 61));
    g.setColorAt(0.5, QColor(255, 79, 123));
    g.setColorAt(1, Theme::purple());
    p.setFont(valueFont);
    // Text is drawn with the pen, so a pen made from the gradient brush colours the letters.
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(value_, Qt::ElideRight, inner.width()));
    p.setFont(labelFont);
    p.setPen(Theme::soft());
    p.drawText(QRectF(inner.left(), labelTop, inner.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(label_, Qt::ElideRight, inner.width()));
}

DarkField::DarkField(const QString& placeholder, const QString& accessibleName, bool mono, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setAccessibleName(accessibleName);
    // The native frame and, on macOS, the native focus ring are turned off, as paintEvent() draws
    // the field's shape and ring itself.
    setFrame(false);
    setFont(Kit::font(12.5, QFont::Normal, mono));
    setTextMargins(12, 7, 12, 7);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    // The base class fills its background with this role; an opaque colour would cover the rounded
    // shape painted beneath it.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, Theme::soft());
    setPalette(p);
}

// An equal text is skipped too, because setText() would clear the undo history and move the cursor
// to the end.
void DarkField::showText(const QString& text) {
    // Never under the user's cursor: the field is the truth while it has focus.
    if (hasFocus() || this->text() == text) return;
    setText(text);
}

// Paints the background first and then lets QLineEdit draw text, cursor and selection over it.
void DarkField::paintEvent(QPaintEvent* event) {
    {
        // Two painters may not be active on one widget, so the inner block ends this one before
        // the base class opens its own.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::control());
        p.drawPath(Look::continuousRect(rect(), 10));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Theme::purple(), 1.5));
            p.drawPath(Look::continuousRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10));
        }
    }
    QLineEdit::paintEvent(event);
}

} // namespace Kit
