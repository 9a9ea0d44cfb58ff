// A failed assertion on a Qt value shows the value (tests/QtPrinters.h), in every test source.
#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Compares the text GoogleTest prints for each value with the exact text wanted, so a type that
// falls back to a dump of its bytes fails here.
TEST(QtPrinters, AQtValueIsShownAsWhatItHolds) {
    struct Case {
        const char* name;
        std::string printed, expected;
    };
    // The byte array is given its length of 3, as it would otherwise end at the zero byte. The
    // colour is printed with alpha first: ff, then 255, 0 and 16 as ff0010.
    const Case cases[] = {
        {"a text, with its quotes and line breaks escaped",
         testing::PrintToString(QStringLiteral("say \"hi\"\n¯\\_(ツ)_/¯")),
         "\"say \\\"hi\\\"\\n¯\\\\_(ツ)_/¯\""},
        {"bytes", testing::PrintToString(QByteArray("a\0b", 3)), "\"a\\x00b\""},
        {"a list of texts", testing::PrintToString(QStringList{"one", "two"}), "{ \"one\", \"two\" }"},
        {"a variant", testing::PrintToString(QVariant(42)), "QVariant(int, 42)"},
        {"a link", testing::PrintToString(QUrl("https://example.org/a b")), "\"https://example.org/a%20b\""},
        {"a rectangle", testing::PrintToString(QRect(1, 2, 30, 40)), "QRect(1,2 30x40)"},
        {"a point", testing::PrintToString(QPoint(3, -4)), "QPoint(3,-4)"},
        {"a size", testing::PrintToString(QSize(5, 6)), "QSize(5, 6)"},
        {"a colour", testing::PrintToString(QColor(255, 0, 16)), "#ffff0010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.printed, c.expected) << c.name;
}

TEST(QtPrinters, AFailedComparisonOfTextsNamesBoth) {
    // The inner comparison is meant to fail. The macro catches that and passes only if there was
    // exactly one non-fatal failure whose message contains the quoted text.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Best, Ann"), QStringLiteral("Best,X Ann")),
                            "\"Best,X Ann\"");
}
