/*
 * Keeps a private copy of the action and derives all it shows from that copy. A click changes the
 * copy, rebuilds the chips and then emits the whole action, in that order. setAction() is the way
 * back in: when the page returns the chain just sent, it compares equal and the chips stay. A new
 * kind of edit has to follow the same three steps.
 */
#include "settings/ActionEditor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "settings/Kit.h"
#include "settings/Theme.h"

namespace {

// The length is passed along because a string_view need not end in a zero.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A step: a purple capsule that removes the step when pressed.
class Chip : public QAbstractButton {
  public:
    Chip(const QString& title, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(title);
        setFont(Kit::font(11.5, QFont::DemiBold));
        setToolTip(QStringLiteral("Remove this step"));
        setCursor(Qt::PointingHandCursor);
    }
    // The button paints itself, so it has to state its own size: nine units of room left and right
    // of the text, five above and below.
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()) + 18, m.height() + 10};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::purple();
        fill.setAlphaF(isDown() ? 0.5 : 0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // A radius of half the height makes the ends round: a chip 24 high gives a shape of 23 and
        // a radius of 11.5. The inset leaves room for the focus ring, which is drawn on the same
        // outline.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
    }
};

// The menu is a child of the button and goes with it. Callers fill it through menu(), and one
// click opens it.
QToolButton* menuButton(const QString& title, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(Kit::font(12, QFont::Normal));
    // A popup is a window of its own: it takes no palette from the dark window it opens from.
    auto* menu = new QMenu(button);
    menu->setPalette(Kit::darkPalette());
    button->setMenu(menu);
    return button;
}

} // namespace

// rebuild() cuts the step's name back out of this text by position, so the two characters in front
// and the three behind must stay in step with it.
QString ChainEditor::chipText(const std::string& step) {
    const auto action = Action::parse(step);
    return QStringLiteral("→ ") + (action ? text(action->label()) : QString::fromStdString(step)) +
           QStringLiteral("  ✕");
}

ChainEditor::ChainEditor(const CustomAction& custom, QWidget* parent) : QWidget(parent), custom_(custom) {
    setAccessibleName(QStringLiteral("Steps"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(6);
    row->addLayout(chips_);
    add_ = menuButton(QStringLiteral("+ Step"), QStringLiteral("Add a step"), this);
    add_->setObjectName(QStringLiteral("addStep"));
    for (const Action step : CustomAction::stepChoices()) {
        QAction* item = add_->menu()->addAction(text(step.label()));
        connect(item, &QAction::triggered, this, [this, step] {
            custom_.steps.emplace_back(step.id());
            // The chips are rebuilt before the signal goes out, so a listener that calls
            // setAction() or chips() meets an editor that already agrees with its action.
            rebuild();
            change();
        });
    }
    row->addWidget(add_);
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(Kit::label(QStringLiteral("Then"), Kit::font(11.5, QFont::Normal), Theme::soft(), this));
    // Made without a text: rebuild() writes the current choice on it.
    finish_ = menuButton(QString(), QString(), this);
    finish_->setObjectName(QStringLiteral("finish"));
    for (const CustomAction::Finish finish : CustomAction::Finish::allCases()) {
        QAction* item = finish_->menu()->addAction(text(finish.name()));
        connect(item, &QAction::triggered, this, [this, finish] {
            custom_.finish = finish;
            rebuild();
            change();
        });
    }
    row->addWidget(finish_);
    // Has to come last, since it fills chips_ and writes to finish_.
    rebuild();
}

void ChainEditor::setAction(const CustomAction& custom) {
    if (custom.steps == custom_.steps && custom.finish == custom_.finish) {
        // The copy is still replaced, because other fields of the action may differ and the next
        // edit sends the whole action. The chips stay, and with them the keyboard focus.
        custom_ = custom;
        return;
    }
    custom_ = custom;
    rebuild();
}

QStringList ChainEditor::chips() const {
    QStringList out;
    for (const QWidget* chip : chipButtons_)
        out << static_cast<const QAbstractButton*>(chip)->text();
    return out;
}

// Replaces every chip, even for one changed step, so that each chip's captured position matches
// the chain again.
void ChainEditor::rebuild() {
    for (QWidget* chip : chipButtons_) {
        chips_->removeWidget(chip);
        // Deletion waits for the event loop, and a widget taken out of a layout stays visible.
        // Hiding it keeps old chips from showing among the new ones.
        chip->hide();
        chip->deleteLater(); // it may be inside its own click handler
    }
    chipButtons_.clear();
    for (size_t i = 0; i < custom_.steps.size(); ++i) {
        auto* chip = new Chip(chipText(custom_.steps[i]), this);
        chip->setObjectName(QStringLiteral("step-%1").arg(i));
        // "→ Fix grammar  ✕" loses its last three characters and its first two, which leaves
        // "Remove step Fix grammar" for a screen reader.
        chip->setAccessibleName(QStringLiteral("Remove step ") + chip->text().chopped(3).mid(2));
        // By position: the same step may be in the chain twice.
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            // The position was fixed when the chip was made; the chain may be shorter by the time
            // a click arrives.
            if (i >= custom_.steps.size()) return;
            custom_.steps.erase(custom_.steps.begin() + qsizetype(i));
            rebuild();
            change();
        });
        chips_->addWidget(chip);
        chipButtons_.push_back(chip);
    }
    const QString finish = text(custom_.finish.name());
    finish_->setText(finish);
    finish_->setAccessibleName(QStringLiteral("Then: ") + finish);
}

// Called only after a click. setAction() does not call it, so showing a stored action never sends
// an edit back to the page.
void ChainEditor::change() {
    Q_EMIT edited(custom_);
}
