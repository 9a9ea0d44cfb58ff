/*
 * Checks the evaluator of arithmetic typed as text, which gives a number or nothing. One table
 * holds texts with a value, the other texts that must be refused, and a last test bounds how deep
 * parentheses may go.
 */
#include <gtest/gtest.h>

#include <string>

#include "classifier/Calc.h"

namespace {

struct ValueCase {
    const char* name;
    std::string text;
    double value;
};

// Commas and spaces between digits are dropped, so "1,000 + 1" is 1001. Operators of equal rank
// run from left to right: 10 - 4 - 3 is 3, not 9, and 8 / 4 / 2 is 1, not 4.
TEST(Calc, EvaluatesArithmetic) {
    const ValueCase cases[] = {
        {"times sign", "2 × 3", 6},
        {"divide sign", "9 ÷ 3", 3},
        {"parentheses first", "(1 + 2) * 3", 9},
        {"subtraction", "10 - 4", 6},
        {"thousands separator", "1,000 + 1", 1001},
        {"spaces join digits", "1 000", 1000},
        {"fraction", "7 / 2", 3.5},
        {"precedence", "2 + 3 * 4", 14},
        {"left to right minus", "10 - 4 - 3", 3},
        {"left to right divide", "8 / 4 / 2", 1},
        {"unary minus first", "-2*3", -6},
        {"unary minus after operator", "2*-3", -6},
        {"double unary minus", "--5", 5},
        {"minus before parentheses", "-(2+3)", -5},
        {"leading dot", ".5 + 1", 1.5},
        {"trailing dot", "5. + 1", 6},
        {"line breaks and tabs", "2\n+\t3", 5},
    };
    for (const auto& c : cases) {
        const auto value = Calc::evaluate(c.text);
        // Ends the test here, since the next line reads the value and there would be none.
        ASSERT_TRUE(value) << c.name;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.name;
    }
}

struct NoValueCase {
    const char* name;
    std::string text;
};

// The whole text must be used up: in "2(3)" the 2 is a complete value and the rest is left over. A
// result that is not finite is refused too, as with 5 / 0 or 400 nines, which exceed the largest
// double of about 1.8e308.
TEST(Calc, GivesNoValue) {
    const NoValueCase cases[] = {
        {"power", "2^3"},
        {"percent", "3%"},
        {"exponent", "1.5e3"},
        {"unary plus", "+5"},
        {"implicit multiplication leaves tokens", "2(3)"},
        {"division by zero", "5 / 0"},
        {"zero by zero", "0 / 0"},
        {"two dots", "1.2.3 + 1"},
        {"lone dot", ". + 1"},
        {"empty", ""},
        {"only spaces", "   "},
        {"unclosed parenthesis", "(1+2"},
        {"stray closing parenthesis", "1+2)"},
        {"dangling operator", "1 +"},
        {"digits of another script", "\u0663 + 1"},
        {"overflow is not finite", std::string(400, '9') + " * 1"},
        {"invalid UTF-8", "1 + \xff"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Calc::evaluate(c.text)) << c.name;
}

// Repeats open and close depth times around inner: "-(" with depth 2 and "1" gives "-(-(1))".
std::string nested(const std::string& open, int depth, const std::string& inner, const std::string& close) {
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

TEST(Calc, DeepNestingIsBoundedNotAStackOverflow) {
    EXPECT_EQ(Calc::evaluate(nested("(", 100, "1+1", ")")), 2.0);
    // The limit itself is still allowed, and one level more gives nothing.
    EXPECT_EQ(Calc::evaluate(nested("(", Calc::kMaxDepth, "1", ")")), 1.0);
    EXPECT_FALSE(Calc::evaluate(nested("(", Calc::kMaxDepth + 1, "1", ")")));
    EXPECT_FALSE(Calc::evaluate(std::string(100'000, '(')));
    EXPECT_FALSE(Calc::evaluate(nested("(", 100'000, "1", ")")));
    // A minus before each parenthesis must not get round the limit.
    EXPECT_FALSE(Calc::evaluate(nested("-(", 100'000, "1", ")")));
    // A run of unary minus needs no nesting at all.
    EXPECT_EQ(Calc::evaluate(std::string(100'000, '-') + "5"), 5.0);
    // An odd number of signs leaves the value negative, where the even run above cancels out.
    EXPECT_EQ(Calc::evaluate(std::string(100'001, '-') + "5"), -5.0);
}

} // namespace
