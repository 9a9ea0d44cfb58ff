// The pure rules of accessibility reading: role names, blank selections, carets.
#include "desktop/Accessibility.h"

#include <gtest/gtest.h>

namespace {

TEST(Accessibility, NamesAtspiRolesSoThatNonTextControlsAreRecognised) {
    struct Case {
        const char* atspi;
        const char* name;
        bool nonText;
    };
    // The last two rows show the fallback: an AT-SPI role without an AX counterpart in the table,
    // such as "spin button", comes back under its own name and is not among the non-text roles.
    const Case cases[] = {
        {"scroll bar", "AXScrollBar", true},   {"push button", "AXButton", true},
        {"check box", "AXCheckBox", true},     {"page tab list", "AXTabGroup", true},
        {"combo box", "AXPopUpButton", true},  {"tree", "AXOutline", true},
        {"entry", "AXTextField", false},       {"text", "AXTextArea", false},
        {"spin button", "spin button", false}, {"document web", "document web", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atspi);
        const QString name = Accessibility::roleName(c.atspi);
        EXPECT_EQ(name, QString(c.name));
        // The lookup uses the converted name, so a changed spelling in roleName would also drop
        // the control from the set.
        EXPECT_EQ(Accessibility::nonTextRoles().count(name) == 1, c.nonText);
    }
    // Six of the fifteen names are exercised above. The size catches a role added or removed
    // without a row here.
    EXPECT_EQ(Accessibility::nonTextRoles().size(), 15u);
}

TEST(Accessibility, BlankSelectionsAreNoneAndOthersKeepTheirBlanks) {
    // No-break space and paragraph separator count as blank too, not just ASCII white space.
    EXPECT_EQ(Accessibility::unlessBlank(QString(" \n\t\u00a0\u2029")), std::nullopt);
    EXPECT_EQ(Accessibility::unlessBlank(QString()), std::nullopt);
    EXPECT_EQ(Accessibility::unlessBlank(std::nullopt), std::nullopt);
    // The blanks are tested but not trimmed, so the selection comes back exactly as it was.
    EXPECT_EQ(Accessibility::unlessBlank(QString("  word\n")), QString("  word\n"));
}

TEST(Accessibility, ACaretHasNoBoundsButAnEmptyLineHas) {
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 0, 0)), std::nullopt);
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, -1, 0)), std::nullopt);
    // Zero width alone does not make a caret: a height of 18 still gives a place on the screen.
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 0, 18)), QRect(10, 10, 0, 18));
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 40, 18)), QRect(10, 10, 40, 18));
}

TEST(Accessibility, ConvertsBetweenScreenPixelsAndPointsOnAScaledDesktop) {
    struct Case {
        const char* name;
        double ratio;
        QRect pixels, points;
        QPoint point, pixel;
    };
    // Edges are rounded outwards: at ratio 2, x 201 becomes 100.5 and then 100, and the right edge
    // 204 becomes 102, which gives width 2. Points going back to pixels round to nearest: 101 *
    // 1.5 = 151.5 gives 152. A ratio of 0 must not reach a division, so the values pass through
    // unchanged.
    const Case cases[] = {
        {"unscaled", 1, {101, 51, 40, 17}, {101, 51, 40, 17}, {300, 200}, {300, 200}},
        {"twice", 2, {200, 100, 80, 36}, {100, 50, 40, 18}, {300, 200}, {600, 400}},
        {"odd pixels are covered", 2, {201, 101, 3, 3}, {100, 50, 2, 2}, {1, 1}, {2, 2}},
        {"an empty line keeps no width", 2, {200, 100, 0, 36}, {100, 50, 0, 18}, {0, 0}, {0, 0}},
        {"one and a half", 1.5, {150, 300, 30, 21}, {100, 200, 20, 14}, {101, 33}, {152, 50}},
        {"no ratio changes nothing", 0, {7, 9, 11, 13}, {7, 9, 11, 13}, {7, 9}, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Accessibility::fromScreenPixels(c.pixels, c.ratio), c.points);
        EXPECT_EQ(Accessibility::toScreenPixels(c.point, c.ratio), c.pixel);
    }
}

} // namespace
