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
    const Case cases[] = {
        {"scroll bar", "AXScrollBar", true},     {"push button", "AXButton", true},
        {"check box", "AXCheckBox", true},       {"page tab list", "AXTabGroup", true},
        {"combo box", "AXPopUpButton", true},    {"tree", "AXOutline", true},
        {"entry", "AXTextField", false},         {"text", "AXTextArea", false},
        {"document web", "document web", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atspi);
        const QString name = Accessibility::roleName(c.atspi);
        EXPECT_EQ(name, QString(c.name));
        EXPECT_EQ(Accessibility::nonTextRoles().count(name) == 1, c.nonText);
    }
    EXPECT_EQ(Accessibility::nonTextRoles().size(), 15u);
}

TEST(Accessibility, BlankSelectionsAreNoneAndOthersKeepTheirBlanks) {
    EXPECT_EQ(Accessibility::unlessBlank(QString(" \n\t\u00a0\u2029")), std::nullopt);
    EXPECT_EQ(Accessibility::unlessBlank(QString()), std::nullopt);
    EXPECT_EQ(Accessibility::unlessBlank(std::nullopt), std::nullopt);
    EXPECT_EQ(Accessibility::unlessBlank(QString("  word\n")), QString("  word\n"));
}

TEST(Accessibility, ACaretHasNoBoundsButAnEmptyLineHas) {
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 0, 0)), std::nullopt);
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, -1, 0)), std::nullopt);
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 0, 18)), QRect(10, 10, 0, 18));
    EXPECT_EQ(Accessibility::unlessCaret(QRect(10, 10, 40, 18)), QRect(10, 10, 40, 18));
}

} // namespace
