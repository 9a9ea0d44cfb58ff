/*
 * Builds the settings navigation from one static table: a logo header, then for each group a title
 * and its row buttons. A click goes through choose, which only writes the page's id to the model;
 * the highlight changes in refresh, which reads the id back and marks the matching row. The
 * settings window also uses item to tell which stored ids name a page, so the table decides both
 * what is listed and what can be shown.
 */
#include "settings/Sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/Logo.h"
#include "look/Look.h"
#include "look/Symbols.h"
#include "model/BriselModel.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/Theme.h"

namespace {

// Splits 0xRRGGBB into its bytes: 0xFFD60A gives 255, 214, 10.
QColor rgb(uint32_t c) {
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

constexpr int kTile = 25;

} // namespace

const std::vector<NavGroup>& Sidebar::groups() {
    // Built on the first call and kept for the whole run, so pointers and references to its items
    // stay valid. Groups and rows appear in this order. Each id must also have its branch in
    // SettingsWindow::build, which otherwise makes the General page; the two numbers are the
    // tile's top and bottom colours.
    static const std::vector<NavGroup> table{
        {"Brisel",
         {{"general", "General", "gearshape.fill", 0x8E8E93, 0x48484A},
          {"appearance", "Appearance", "paintbrush.fill", 0xFFD60A, 0xFF9F0A},
          {"apps", "Apps", "square.grid.2x2.fill", 0x64D2FF, 0x0A84FF}}},
        {"Workflow", {{"clipboard", "Clipboard", "doc.on.clipboard.fill", 0x5EE0D0, 0x0A9A8A}}},
        {"Claude",
         {{"ai", "Claude", "sparkles", 0xB197FF, 0x5E5CE6},
          {"code", "Claude Code", "terminal.fill", 0xFFB577, 0xE8662A}}},
        {"System",
         {{"stats", "Stats", "chart.bar.fill", 0xFF7EB3, 0x9D4DFF},
          {"permissions", "Permissions", "lock.shield.fill", 0x5EE08A, 0x248A3D},
          {"feedback", "Report a Bug", "ladybug.fill", 0xFF9F6B, 0xE0533D},
          {"about", "About", "info.circle.fill", 0xA1A1A6, 0x636366}}},
    };
    return table;
}

const NavItem* Sidebar::item(const QString& id) {
    for (const NavGroup& g : groups())
        for (const NavItem& i : g.items)
            if (id == QLatin1String(i.id)) return &i;
    // The match is exact, so "Stats" finds nothing, and pageFor then falls back to "general".
    return nullptr;
}

NavRow::NavRow(const NavItem& item, QWidget* parent) : QAbstractButton(parent), item_(item) {
    setText(QString::fromUtf8(item.title));
    setAccessibleName(text());
    setObjectName(QStringLiteral("nav-") + QString::fromUtf8(item.id));
    setFont(Kit::font(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches a row but a click does not move the focus to it, so the focus ring is not left
    // behind by the mouse.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavRow::setSelected(bool selected) {
    // Sidebar::refresh calls this for every row at each update; only the rows that change are
    // repainted.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize NavRow::sizeHint() const {
    // 192 is the sidebar's 216 less its margins of 12 on both sides; the height is 35, which
    // leaves 5 above and below the tile.
    return {192, kTile + 10};
}

void NavRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (selected_) p.fillPath(Look::continuousRect(r, 11), Theme::selected(r));
    if (hasFocus()) {
        p.setPen(QPen(Theme::purple(), 1.5));
        // Inset by half the pen's 1.5 width, so the ring is not cut off at the row's edge.
        p.drawPath(Look::continuousRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 11));
    }
    const QRectF tile(8, (r.height() - kTile) / 2, kTile, kTile);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, rgb(item_.top));
    fill.setColorAt(1, rgb(item_.bottom));
    const QPainterPath shape = Look::continuousRect(tile, 8);
    p.fillPath(shape, fill);
    // A highlight along the tile's upper edge: white at 30 percent fades to clear at the middle,
    // and the gradient stays clear below that.
    QLinearGradient edge(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    edge.setColorAt(0, QColor(255, 255, 255, qRound(0.3 * 255)));
    edge.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(edge), 1));
    p.drawPath(Look::continuousRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    const double glyph = 13;
    Symbols::paint(p, QRectF(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph),
                   item_.symbol, Qt::white);
    p.setPen(selected_ ? QColor(Qt::white) : Theme::navText());
    p.setFont(font());
    // In a row 192 wide the tile ends at 33, so the text starts at 44 and has 140 before the 8
    // left free at the right. Longer titles are elided to fit.
    const QRectF textBox(tile.right() + 11, 0, r.width() - tile.right() - 11 - 8, r.height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

Sidebar::Sidebar(BriselModel& model, SettingsCommands& commands, QWidget* parent)
    : QWidget(parent), model_(model), commands_(commands) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(216);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 44, 12, 12);
    layout->setSpacing(2);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 4);
    headerLayout->setSpacing(10);
    logo_ = new QLabel(header);
    logo_->setObjectName(QStringLiteral("logo"));
    logo_->setAccessibleName(QStringLiteral("Brisel logo"));
    logo_->setFixedSize(26, 26);
    headerLayout->addWidget(logo_);
    headerLayout->addWidget(
        Kit::label(QStringLiteral("Brisel"), Kit::font(17, QFont::Black), Qt::white, header));
    headerLayout->addStretch(1);
    layout->addWidget(header);

    QFont groupFont = Kit::font(10.5, QFont::Bold);
    groupFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    for (const NavGroup& group : groups()) {
        auto* title = Kit::label(QString::fromUtf8(group.title).toUpper(), groupFont, Theme::label(), this);
        title->setContentsMargins(9, 12, 9, 4);
        layout->addWidget(title);
        for (const NavItem& item : group.items) {
            auto* row = new NavRow(item, this);
            // The handler holds a reference to the table's own item. Both loops must therefore go
            // by reference: with a copy, the handler would outlive what it refers to.
            connect(row, &QAbstractButton::clicked, this, [this, &item] { choose(item); });
            layout->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Takes the spare height, so the rows stay together at the top.
    layout->addStretch(1);
}

NavRow* Sidebar::row(const QString& id) const {
    for (NavRow* r : rows_)
        if (id == QLatin1String(r->item().id)) return r;
    return nullptr;
}

void Sidebar::choose(const NavItem& item) {
    // No row is marked here; that waits for the refresh that follows the model's update.
    model_.setSettingsPage(QString::fromUtf8(item.id));
    const std::string_view id = item.id;
    // Pages that depend on state outside the model's settings ask for it anew at each click, even
    // when their row is already selected.
    if (id == "ai")
        commands_.checkClaude();
    else if (id == "code" || id == "permissions")
        commands_.refresh();
}

void Sidebar::refresh() {
    for (NavRow* r : rows_)
        r->setSelected(model_.settingsPage() == QLatin1String(r->item().id));
    const bool light = Look::isLight();
    // The logo is made again only when the desktop look turns from light to dark or back, not at
    // every model update.
    if (int(light) != logoLight_) {
        logoLight_ = light;
        const double ratio = devicePixelRatioF();
        // Drawn in device pixels: at a ratio of 1.5 the image is 39 pixels wide. Setting the ratio
        // on it makes it show at 26 again, the label's fixed size.
        QImage image = Logo::image(light ? Logo::Style::paper : Logo::Style::mono, int(26 * ratio));
        image.setDevicePixelRatio(ratio);
        logo_->setPixmap(QPixmap::fromImage(image));
    }
}
