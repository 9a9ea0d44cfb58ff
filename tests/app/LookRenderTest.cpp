// Chips drawn on the light and dark bar, in every style and state and with each accent,
// compared with golden images. Set BRISEL_UPDATE_GOLDENS=1 to write the goldens anew, and
// BRISEL_RENDER_OUT=<folder> to keep every rendered sheet for a look.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "Golden.h"
#include "actions/Action.h"
#include "look/Chip.h"
#include "look/ChipStyle.h"
#include "look/Look.h"
#include "look/Symbols.h"
#include "services/SettingsStore.h"

namespace {

// The bar card's own colours, opaque here.
QColor cardColor(bool light) {
    // DrawnFillsMatchTheirOpacities works out its expected pixels from these same values, so
    // changing one moves the painted sheet and the expectation together, while the stored goldens
    // stay behind.
    return light ? QColor::fromRgbF(0.98f, 0.98f, 0.98f) : QColor::fromRgbF(0.09f, 0.09f, 0.10f);
}

// A plain card for chips to sit on. WA_OpaquePaintEvent tells Qt not to clear the background
// first, which holds only because paintEvent fills the whole rectangle.
class Sheet : public QWidget {
  public:
    explicit Sheet(bool light) : light_(light) { setAttribute(Qt::WA_OpaquePaintEvent); }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), cardColor(light_)); }

  private:
    bool light_;
};

// Sets the stored theme and accent that chips read when they paint.
class Stored {
  public:
    // Writes both settings before handing the store to Look, so nothing painted afterwards can
    // meet a half-set pair. Keep the object alive until the chips have been painted.
    Stored(const std::string& theme, const std::string& accent) : store_(folder_.path()) {
        store_.setText(QStringLiteral("barTheme"), QString::fromStdString(theme));
        store_.setText(QStringLiteral("accent"), QString::fromStdString(accent));
        Look::readSettingsFrom(&store_);
    }
    // Runs before the members are destroyed, so Look lets go of the store while it still exists.
    // It resets to null and not to an earlier store, so a Stored nested inside another would leave
    // the outer one without effect.
    ~Stored() { Look::readSettingsFrom(nullptr); }

  private:
    // Declared before store_ because the store is built from its path. Members are destroyed in
    // reverse order, so the folder is removed only after the store is gone.
    QTemporaryDir folder_;
    SettingsStore store_;
};

// Sizes the widget to its layout, shows it and lets pending events run, so the layout has placed
// the chips before the picture is taken. The fixed ARGB32 format gives the callers one pixel
// layout.
QImage grab(QWidget& widget) {
    widget.adjustSize();
    widget.show();
    QCoreApplication::processEvents();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    widget.hide();
    return image;
}

// Every golden of the look, also saved under $BRISEL_RENDER_OUT for a look by eye.
void expectMatchesGolden(const QImage& image, const QString& name) {
    // An unset variable and an empty one both read as empty, and then nothing is saved. Saving
    // comes before the comparison, so the picture is there whatever the comparison finds.
    if (const QByteArray out = qgetenv("BRISEL_RENDER_OUT"); !out.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        image.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    Golden::expectMatches(image, name);
}

struct Row {
    const char* title;
    Chip::Style style;
    // Without a symbol the chip draws its title whatever showsTitle says; with one, showsTitle
    // decides between the icon alone and the icon beside the title.
    std::optional<QString> symbol;
    bool showsTitle;
};

// The order here is the order of rows in both chip goldens, so adding or moving an entry means
// writing them anew. The last two entries cover the icon alone and the icon with a title.
const Row kRows[] = {
    {"Copy", Chip::Style::plain(false), std::nullopt, true},
    {"\u25BE", Chip::Style::plain(true), std::nullopt, true},
    {"\u2726 AI \u25BE", Chip::Style::ai(false), std::nullopt, true},
    {"Ask", Chip::Style::ai(true), std::nullopt, true},
    {"+ Calendar", Chip::Style::smart(), std::nullopt, true},
    {"\u2726 Fix grammar", Chip::Style::aiItem(), std::nullopt, true},
    {"Copy", Chip::Style::plain(false), QStringLiteral("doc.on.doc"), false},
    {"Undo  \u2318Z", Chip::Style::plain(false), QStringLiteral("arrow.uturn.backward"), true},
};

enum class State { rest, hover, pressed, focused, disabled };
// The columns from left to right; the goldens depend on this order too.
constexpr State kStates[] = {State::rest, State::hover, State::pressed, State::focused, State::disabled};

// Puts a chip in the given state without any real input. Focus goes in through the constructor,
// the other states are set afterwards, and rest needs nothing. The parent owns the chip.
Chip* makeChip(const Row& row, State state, QWidget* parent) {
    auto* chip = new Chip(QString::fromUtf8(row.title), row.style, row.symbol, row.showsTitle,
                          state == State::focused, {}, parent);
    // No pointer is over the chip in a test, so the attribute Qt would set on entering is set by
    // hand.
    if (state == State::hover) chip->setAttribute(Qt::WA_UnderMouse);
    if (state == State::pressed) chip->setDown(true);
    if (state == State::disabled) chip->setEnabled(false);
    return chip;
}

// Rows of styles, columns of states.
QImage stylesSheet(bool light) {
    // Declared before the sheet, so it outlives the sheet and is still in force when grab paints
    // the chips.
    const Stored stored(light ? "light" : "dark", "blue");
    Sheet sheet(light);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(10);
    int r = 0;
    for (const Row& row : kRows) {
        int c = 0;
        // The alignment keeps a chip at its own width; without it the grid would stretch each chip
        // to its column's widest.
        for (State state : kStates)
            grid->addWidget(makeChip(row, state, &sheet), r, c++, Qt::AlignLeft);
        ++r;
    }
    return grab(sheet);
}

// One strip per accent, each drawn with that accent stored: a smart chip named after it, a
// focused plain chip and a focused smart chip.
QImage accentsSheet(bool light) {
    std::vector<QImage> strips;
    for (AccentChoice accent : allCases<AccentChoice>()) {
        // Replaced on each turn of the loop, so the strip has to be grabbed before the turn ends.
        const Stored stored(light ? "light" : "dark", std::string(name(accent)));
        Sheet sheet(light);
        auto* row = new QHBoxLayout(&sheet);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(10);
        // The length is passed along with the pointer, so the name need not end in a null
        // character.
        const QString title = QString::fromUtf8(name(accent).data(), qsizetype(name(accent).size()));
        row->addWidget(new Chip(title, Chip::Style::smart(), std::nullopt, true, false, {}, &sheet));
        row->addWidget(new Chip("Copy", Chip::Style::plain(false), std::nullopt, true, true, {}, &sheet));
        row->addWidget(new Chip("Insert", Chip::Style::smart(), std::nullopt, true, true, {}, &sheet));
        row->addStretch(1);
        // Accent names differ in length; a fixed width makes all the strips equally wide so that
        // they stack into one picture.
        sheet.setFixedWidth(260);
        strips.push_back(grab(sheet));
    }
    // The picture starts with undefined pixels and is not filled. It relies on at least one accent
    // and on every strip being the size of the first, strip i starting at i times that height.
    QImage out(strips[0].width(), strips[0].height() * int(strips.size()), QImage::Format_ARGB32);
    QPainter painter(&out);
    for (size_t i = 0; i < strips.size(); ++i)
        painter.drawImage(0, int(i) * strips[0].height(), strips[i]);
    return out;
}

// The set drops names that occur twice and sorts the rest, so a symbol's cell depends on its name:
// a new name pushes all later ones along and changes the golden.
QImage symbolsSheet() {
    std::set<std::string> names;
    for (const Action action : Action::allCases())
        names.emplace(action.symbol());
    for (const char* n : {"sparkles",
                          "arrow.right.circle",
                          "star.fill",
                          "hand.raised.fill",
                          "xmark",
                          "checkmark.circle.fill",
                          "arrow.uturn.backward",
                          "arrow.turn.down.right",
                          "pin",
                          "pin.fill",
                          "circle.dotted",
                          "exclamationmark.circle",
                          "gearshape.fill",
                          "paintbrush.fill",
                          "square.grid.2x2.fill",
                          "doc.on.clipboard.fill",
                          "terminal.fill",
                          "chart.bar.fill",
                          "lock.shield.fill",
                          "ladybug.fill",
                          "info.circle.fill",
                          "person.crop.circle.fill",
                          "key.fill"})
        names.emplace(n);
    constexpr int kCell = 24, kColumns = 12;
    // Rounds up so a part-filled last row still gets its space: 25 names give (25 + 11) / 12 = 3
    // rows.
    const int rows = int((names.size() + kColumns - 1) / kColumns);
    QImage out(kCell * kColumns + 8, kCell * rows + 8, QImage::Format_ARGB32);
    out.fill(cardColor(false));
    QPainter painter(&out);
    int i = 0;
    for (const std::string& n : names) {
        // A margin of 4 around the grid and 4 more inside each cell centre the 16-point symbol in
        // its 24. The fourteenth name, i = 13, is in column 1 and row 1, so its box starts at 4 +
        // 24 + 4 = 32 both ways.
        const QRectF box(4 + (i % kColumns) * kCell + 4, 4 + (i / kColumns) * kCell + 4, 16, 16);
        Symbols::paint(painter, box, n, Qt::white);
        ++i;
    }
    return out;
}

TEST(LookRenderTest, ChipStylesOnTheDarkBar) {
    expectMatchesGolden(stylesSheet(false), "chips-dark");
}
TEST(LookRenderTest, ChipStylesOnTheLightBar) {
    expectMatchesGolden(stylesSheet(true), "chips-light");
}
TEST(LookRenderTest, AccentsOnTheDarkBar) {
    expectMatchesGolden(accentsSheet(false), "accents-dark");
}
TEST(LookRenderTest, AccentsOnTheLightBar) {
    expectMatchesGolden(accentsSheet(true), "accents-light");
}
TEST(LookRenderTest, EverySymbol) {
    expectMatchesGolden(symbolsSheet(), "symbols");
}

TEST(LookRenderTest, GoldenToleranceAbsorbsNoiseOnly) {
    QImage base(100, 100, QImage::Format_ARGB32);
    base.fill(QColor(40, 40, 40));
    QImage noisy = base;
    // Thirty pixels of 10,000, or 0.3 percent, are 60 levels too red: strong but rare differences
    // must pass.
    for (int i = 0; i < 30; ++i)
        noisy.setPixelColor(i, i, QColor(40 + 60, 40, 40));
    QImage shifted = base;
    // The opposite case: a difference just one level past the tolerance, but in every pixel, must
    // fail.
    shifted.fill(QColor(40, 40, 40 + Golden::kChannelTolerance + 1));
    EXPECT_LE(Golden::differingShare(base, noisy), Golden::kDifferingShare);
    EXPECT_GT(Golden::differingShare(base, shifted), Golden::kDifferingShare);
    // Pictures of different sizes must count as different, even when both are the same flat
    // colour.
    EXPECT_GT(Golden::differingShare(base, base.scaled(99, 100)), Golden::kDifferingShare);
}

// The fill drawn inside the chip, away from its label and edge, is the bar blended with the
// style's fill colour at its opacity.
TEST(LookRenderTest, DrawnFillsMatchTheirOpacities) {
    struct Case {
        const char* name;
        Chip::Style style;
        bool light;
        bool pressed;
        // The fill colour before its opacity is applied; the card shows through for the rest.
        QColor over;
        double opacity;
    };
    const QColor green = color(AccentChoice::green);
    const Case cases[] = {
        {"plain dark", Chip::Style::plain(false), false, false, Qt::white, 0.05},
        {"plain light pressed", Chip::Style::plain(false), true, true, Qt::black, 0.10},
        {"ai open dark", Chip::Style::ai(true), false, false, Look::ai(), 0.32},
        {"smart light in green", Chip::Style::smart(), true, false, green, 0.16},
        {"smart pressed dark in green", Chip::Style::smart(), false, true, green, 0.35},
        {"ai item light", Chip::Style::aiItem(), true, false, Look::ai(), 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Green is stored in every case, though only the smart chips expect it. The plain and AI
        // cases thus also show that the accent does not leak into their fills.
        const Stored stored(c.light ? "light" : "dark", "green");
        Sheet sheet(c.light);
        auto* layout = new QHBoxLayout(&sheet);
        layout->setContentsMargins(10, 10, 10, 10);
        Chip* chip = new Chip("Copy", c.style, std::nullopt, true, false, {}, &sheet);
        chip->setDown(c.pressed);
        layout->addWidget(chip);
        const QImage image = grab(sheet);
        // Inside the left inset, vertically centred: neither label nor edge.
        const QColor pixel = image.pixelColor(chip->x() + 5, chip->y() + chip->height() / 2);
        const QColor card = cardColor(c.light);
        // For the plain dark chip, red is 0.09 * 0.95 + 1 * 0.05 = 0.1355, or about 35 of 255.
        auto blend = [&](double under, double over) { return under * (1 - c.opacity) + over * c.opacity; };
        // Two and a half levels of 255 leave room for the rounding of the card and of the blend to
        // whole levels.
        EXPECT_NEAR(pixel.redF(), blend(card.redF(), c.over.redF()), 2.5 / 255);
        EXPECT_NEAR(pixel.greenF(), blend(card.greenF(), c.over.greenF()), 2.5 / 255);
        EXPECT_NEAR(pixel.blueF(), blend(card.blueF(), c.over.blueF()), 2.5 / 255);
    }
}

TEST(LookRenderTest, LabelShowsSymbolTitleOrBoth) {
    const Chip::Label titleOnly{"Copy", std::nullopt, false};
    const Chip::Label titleShown{"Copy", std::nullopt, true};
    const Chip::Label iconOnly{"Copy", QStringLiteral("doc.on.doc"), false};
    const Chip::Label both{"Copy", QStringLiteral("doc.on.doc"), true};
    // Without a symbol, showsTitle is not consulted.
    EXPECT_EQ(titleOnly.size(), titleShown.size());
    EXPECT_TRUE(titleOnly.drawsTitle());
    EXPECT_FALSE(iconOnly.drawsTitle());
    EXPECT_DOUBLE_EQ(iconOnly.size().width(), Chip::Label::kSymbolPoints);
    const double space = QFontMetricsF(Look::font()).horizontalAdvance(QLatin1Char(' '));
    // One space in the look's font separates symbol and title, so the gap follows the font.
    EXPECT_NEAR(both.size().width(), Chip::Label::kSymbolPoints + space + titleShown.size().width(), 1e-9);

    // The chip adds 20 across and 10 down to its label and rounds up, so a fraction never cuts the
    // text: a label 30.2 wide gives 51.
    Chip chip("Copy", Chip::Style::plain(false), std::nullopt, true, false, {});
    EXPECT_EQ(chip.sizeHint(), QSize(int(std::ceil(titleShown.size().width() + 20)),
                                     int(std::ceil(titleShown.size().height() + 10))));
}

TEST(LookRenderTest, LongTitlesAreNeverSqueezed) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    const QString title(60, QLatin1Char('w'));
    Chip* chip = new Chip(title, Chip::Style::plain(false), std::nullopt, true, false, {}, &row);
    layout->addWidget(chip);
    // The stretch hands spare width to the neighbour, which leaves the chip at its size hint.
    layout->addWidget(new QLabel("neighbour", &row), 1);
    row.show();
    // Far narrower than the title needs. The layout's minimum size, which counts the chip's
    // minimumSizeHint, holds the window wider than asked.
    row.resize(80, 30);
    QCoreApplication::processEvents();
    // The row cannot be made narrower than its chip: the bar grows instead.
    EXPECT_GT(row.width(), chip->width());
    EXPECT_EQ(chip->width(), chip->sizeHint().width());
    // At least 6 pixels for each of the 60 letters, so a size hint that had itself shrunk would
    // not pass.
    EXPECT_GT(chip->width(), 60 * 6);
    EXPECT_EQ(chip->minimumSizeHint(), chip->sizeHint());
}

// The ring is a separate widget beside the chips and not part of the layout, so turning it on must
// not move a chip.
TEST(LookRenderTest, FocusRingLeavesTheLayoutAlone) {
    const Stored stored("dark", "orange");
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(4);
    std::vector<Chip*> chips;
    for (const char* title : {"Cut", "Copy", "Paste"}) {
        chips.push_back(new Chip(title, Chip::Style::plain(false), std::nullopt, true, false, {}, &row));
        layout->addWidget(chips.back());
    }
    row.show();
    QCoreApplication::processEvents();
    std::vector<QRect> before;
    for (Chip* chip : chips)
        before.push_back(chip->geometry());

    // The row's own children are otherwise all chips, so any other visible one is a ring. Only
    // direct children count, which leaves out widgets inside a chip.
    auto rings = [&row] {
        std::vector<QWidget*> out;
        for (QWidget* child : row.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!dynamic_cast<Chip*>(child) && child->isVisible()) out.push_back(child);
        return out;
    };
    chips[1]->setFocused(true);
    QCoreApplication::processEvents();
    for (size_t i = 0; i < chips.size(); ++i)
        EXPECT_EQ(chips[i]->geometry(), before[i]);
    ASSERT_EQ(rings().size(), 1u);
    // Three pixels wider on each side: a chip of 40 by 24 gets a ring widget of 46 by 30.
    EXPECT_EQ(rings()[0]->geometry(), before[1].adjusted(-3, -3, 3, 3));
    // The ring covers the chip and most of the 4-pixel gap, so it must let clicks through to what
    // lies beneath.
    EXPECT_TRUE(rings()[0]->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The ring is drawn in the accent, 2 points outside the chip.
    const QImage image = row.grab().toImage();
    // Sampled above the middle of the top edge, away from the rounded corners. The margin of 40 a
    // channel allows for the line blending with the background.
    const QColor ring = image.pixelColor(before[1].center().x(), before[1].top() - 2);
    const QColor orange = color(AccentChoice::orange);
    EXPECT_NEAR(ring.red(), orange.red(), 40);
    EXPECT_NEAR(ring.green(), orange.green(), 40);
    EXPECT_NEAR(ring.blue(), orange.blue(), 40);

    chips[1]->setFocused(false);
    // Checked without running events: the ring must be gone as soon as setFocused returns.
    EXPECT_TRUE(rings().empty());
}

TEST(LookRenderTest, ClicksRunTheActionUnlessDisabled) {
    int clicks = 0;
    Chip chip("Copy", Chip::Style::plain(false), std::nullopt, true, false, [&clicks] { ++clicks; });
    chip.click();
    EXPECT_EQ(clicks, 1);
    chip.setEnabled(false);
    chip.click();
    EXPECT_EQ(clicks, 1);
    // Clicking a chip must not take the keyboard focus. The focused look comes from the
    // constructor or setFocused, not from Qt's own focus.
    EXPECT_EQ(chip.focusPolicy(), Qt::NoFocus);
}

} // namespace
