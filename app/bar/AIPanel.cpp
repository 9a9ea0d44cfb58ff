/*
 * Builds and paints the AI panel in one vertical layout. The constructor makes the header once;
 * the tile groups come from draw(), which compares a snapshot of what they depend on with the last
 * one and either repaints or calls build(). build() drops the old groups, makes parentless tiles
 * and hands them to addGroup(), which parents them and lays them out in rows. A click runs the
 * action stored in the button, which goes on to the bar's actions, the custom runs or the sessions
 * toggle. Size hints and paint code share fonts and insets, so change them together.
 */
#include "bar/AIPanel.h"
#include "look/Widgets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "bar/AiRuns.h"
#include "bar/BarActions.h"
#include "bar/BarSurface.h"
#include "bar/RowParts.h"
#include "claude/SessionStarter.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "look/Symbols.h"
#include "model/BriselModel.h"

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const QFont& tileFont() {
    static const QFont made = Fonts::make(12, QFont::Medium);
    return made;
}

const QFont& headerFont() {
    static const QFont made = Fonts::make(12, QFont::Normal);
    return made;
}

const QFont& groupFont() {
    static const QFont made = [] {
        QFont f = Fonts::make(9.5, QFont::Bold, Fonts::Design::monospaced);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return f;
    }();
    return made;
}

// In a tile 138 wide the icon ends at 4 + 22 = 26, the title starts at 33 after the spacing, and
// 138 - 4 - 33 = 101 is left for it.
constexpr double kTileInset = 4;
constexpr double kIconSide = 22;
constexpr double kIconGlyph = 11;
constexpr double kTileSpacing = 7;
constexpr double kHeaderInsetX = 10;
constexpr double kHeaderInsetY = 8;
const QString kHeaderText = QStringLiteral("Ask Claude anything about this…");

// Wires a button's click to its action and makes it reachable to screen readers by name.
void wire(QAbstractButton* button, const QString& name, std::function<void()>* action) {
    // `action` points at the button's own member, so it stays good as long as the connection,
    // which ends with the button. NoFocus keeps a click or the Tab key from moving the keyboard
    // focus here.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAccessibleName(name);
    // Never setText: an "&" in the name would become a keyboard shortcut.
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        // A copy: the action may render the bar, which can rebuild this panel.
        if (std::function<void()> run = *action) run();
    });
}

} // namespace

AIPanel::Tile::Tile(QString symbol, QString title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), title_(std::move(title)),
      action_(std::move(action)) {
    wire(this, title_, &action_);
}

QSize AIPanel::Tile::sizeHint() const {
    // A title line lower than the icon gives 22 + 2 * 4 = 30; a taller font makes the tile grow,
    // rounded up so that nothing is cut.
    const double content = std::max(kIconSide, QFontMetricsF(tileFont()).height());
    return {int(kTileWidth), int(std::ceil(content + 2 * kTileInset))};
}

void AIPanel::Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = Look::isLight();
    const QColor base = Look::base(light);
    // Half a pixel in on each side, so that the 1 wide stroke fills whole pixels instead of
    // blurring over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Look::continuousRect(box, 8);
    painter.fillPath(shape, isDown() ? Look::at(Look::ai(), 0.22) : Look::at(base, light ? 0.04 : 0.05));
    painter.strokePath(shape, QPen(Look::at(base, light ? 0.14 : 0.12), 1));

    const QRectF icon(kTileInset, (height() - kIconSide) / 2, kIconSide, kIconSide);
    painter.fillPath(Look::continuousRect(icon, 6), Look::at(Look::ai(), 0.16));
    const QRectF glyph(icon.center().x() - kIconGlyph / 2, icon.center().y() - kIconGlyph / 2, kIconGlyph,
                       kIconGlyph);
    Symbols::paint(painter, glyph, symbol_.toStdString(), Look::ai());

    const double left = icon.right() + kTileSpacing;
    const QRectF textBox(left, 0, width() - kTileInset - left, height());
    const QFontMetricsF metrics(tileFont());
    painter.setFont(tileFont());
    painter.setPen(base);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(title_, Qt::ElideRight, textBox.width()));
}

AIPanel::Header::Header(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
    wire(this, kHeaderText, &action_);
}

QSize AIPanel::Header::sizeHint() const {
    const double content =
        std::max(QFontMetricsF(headerFont()).height(), QFontMetricsF(Look::small()).height());
    return {int(kHeaderWidth), int(std::ceil(content + 2 * kHeaderInsetY))};
}

void AIPanel::Header::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = Look::isLight();
    const QPainterPath shape = Look::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
    painter.fillPath(shape, Look::at(Look::ai(), 0.08));
    painter.strokePath(shape, QPen(Look::at(Look::ai(), 0.45), 1));

    // Works for a font sized in points; QFont reports -1 here for one sized in pixels.
    const double side = headerFont().pointSizeF();
    double x = kHeaderInsetX;
    const QRectF glyph(x, (height() - side) / 2, side, side);
    Symbols::paint(painter, glyph, "sparkles", Look::ai());
    x += side + 8;
    const QColor secondary = Look::secondary(light);
    painter.setPen(secondary);
    painter.setFont(headerFont());
    painter.drawText(QRectF(x, 0, width() - x, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kHeaderText);
    painter.setFont(Look::small());
    painter.drawText(QRectF(0, 0, width() - kHeaderInsetX, height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("↵"));
}

std::vector<Action> AIPanel::editActions(bool foreign) {
    std::vector<Action> out(Action::ai().begin(), Action::ai().end());
    if (foreign) {
        const auto it = std::find(out.begin(), out.end(), Action::aiTranslate);
        // Moves Translate to the front and keeps the order of the others: A, B, Translate, C
        // becomes Translate, A, B, C.
        if (it != out.end()) std::rotate(out.begin(), it, it + 1);
    }
    return out;
}

std::vector<Action> AIPanel::doActions() {
    std::vector<Action> out;
    for (const Action action : Action::aiMore())
        if (action != Action::aiAsk) out.push_back(action);
    return out;
}

AIPanel::AIPanel(Context context, QWidget* parent) : QWidget(parent), c_(context) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(8, 8, 8, 8);
    stack_->setSpacing(8);
    // The panel takes exactly the layout's size hint, so it grows and shrinks as groups come and
    // go.
    stack_->setSizeConstraint(QLayout::SetFixedSize);
    // Binds to the BarActions object and not to this panel, so the call stays good even if the
    // panel is gone before it returns.
    header_ = new Header([&actions = c_.actions] { actions.perform(Action::aiAsk); }, this);
    stack_->addWidget(header_, 0, Qt::AlignLeft);
}

void AIPanel::draw(bool foreign) {
    // Holds what a repaint alone cannot bring up to date: the order of the edit tiles, the label
    // colour, whether the session tile exists, and the custom actions. Going from one session to
    // two rebuilds nothing, as just the emptiness of the list counts.
    Shown shown{foreign, Look::isLight(), !c_.model.sessions().empty(), c_.model.customActions()};
    if (shown_ && *shown_ == shown) {
        update();
        return;
    }
    build(shown);
    shown_ = std::move(shown);
}

void AIPanel::build(const Shown& shown) {
    // A tile being clicked may be the reason for this rebuild: it goes once its click is over.
    for (QWidget* w : groupWidgets_)
        Widgets::discard(stack_, w);
    // groups_ holds plain pointers to tiles inside the discarded widgets, so both lists are
    // emptied together before new groups are added.
    groupWidgets_.clear();
    groups_.clear();

    BarActions& actions = c_.actions;
    const auto actionTile = [&actions](Action action) {
        return new Tile(
            qs(action.symbol()), qs(action.label()), [&actions, action] { actions.perform(action); },
            nullptr);
    };
    std::vector<Tile*> edit;
    for (const Action action : editActions(shown.foreign))
        edit.push_back(actionTile(action));
    addGroup(QStringLiteral("Edit"), std::move(edit));

    std::vector<Tile*> doTiles;
    for (const Action action : doActions())
        doTiles.push_back(actionTile(action));
    if (shown.sessions)
        doTiles.push_back(new Tile(
            QStringLiteral("arrow.right.circle"), QStringLiteral("To a session"),
            [&bar = c_.bar] { bar.toggleSessions(); }, nullptr));
    addGroup(QStringLiteral("Do"), std::move(doTiles));

    if (!shown.custom.empty()) {
        std::vector<Tile*> yours;
        // The lambda keeps its own copy of the custom action, so it does not depend on `shown` or
        // on the model's list staying as it is.
        for (const CustomAction& custom : shown.custom)
            yours.push_back(new Tile(
                QStringLiteral("star.fill"), QString::fromStdString(custom.name),
                [&runs = c_.runs, custom] { runs.runCustom(custom); }, nullptr));
        addGroup(QStringLiteral("Yours"), std::move(yours));
    }
}

void AIPanel::addGroup(const QString& title, std::vector<Tile*> tiles) {
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(title.toUpper(), group);
    label->setTextFormat(Qt::PlainText);
    label->setFont(groupFont());
    label->setContentsMargins(2, 0, 0, 0);
    // The colour is fixed here and not looked up when painting, which is why `light` is part of
    // Shown.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::secondary(Look::isLight()));
    label->setPalette(palette);
    column->addWidget(label, 0, Qt::AlignLeft);
    // Seven tiles give rows of 3, 3 and 1. A full row is 3 * 138 + 2 * 4 = 422 wide, the same as
    // kHeaderWidth, so a new tile width, spacing or row length needs a new header width too.
    for (size_t first = 0; first < tiles.size(); first += 3) {
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        for (size_t i = first; i < std::min(first + 3, tiles.size()); ++i) {
            tiles[i]->setParent(group);
            row->addWidget(tiles[i]);
        }
        column->addLayout(row);
    }
    stack_->addWidget(group, 0, Qt::AlignLeft);
    // A widget made after its parent is on screen starts hidden, and a hidden one takes no room in
    // the layout.
    group->show();
    groupWidgets_.push_back(group);
    groups_.push_back({title, std::move(tiles)});
}

void AIPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = Look::isLight();
    painter.fillPath(Look::continuousRect(QRectF(rect()), 10),
                     Look::at(Look::base(light), light ? 0.025 : 0.03));
}
