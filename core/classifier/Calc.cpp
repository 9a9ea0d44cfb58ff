/*
 * Works out an arithmetic expression in doubles. evaluate() first reduces the text to plain ASCII
 * arithmetic, tokenize() splits that into numbers and operators, and Parser computes the value
 * while it reads, without building a tree. sum() calls product(), which calls factor(), and
 * factor() goes back to sum() for a parenthesis; this nesting gives the operators their
 * precedence. A failure at any stage passes up as none.
 */
#include "classifier/Calc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include <unicode/utf8.h>

#include "text/Num.h"
#include "text/Text.h"

namespace Calc {

namespace {

struct Number {
    double value = 0;
    bool operator==(const Number&) const = default;
};
struct Op {
    char op = 0;
    bool operator==(const Op&) const = default;
};
using Token = std::variant<Number, Op>;

bool isOp(const Token& t, char c) {
    const Op* o = std::get_if<Op>(&t);
    return o && o->op == c;
}

std::optional<std::vector<Token>> tokenize(const std::u32string& text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            std::string run;
            // Dots are gathered along with digits, so "1.2.3" is judged as one number instead of
            // being split into 1.2 and .3.
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
                run += static_cast<char>(text[i++]);
            // The run has no "," and does not begin with white space, so this is strtod's
            // reading of the whole run.
            const auto value = Num::parse(run);
            if (!value) return std::nullopt;
            tokens.emplace_back(Number{*value});
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')') {
            tokens.emplace_back(Op{static_cast<char>(c)});
            ++i;
        } else {
            // Anything else, digits of other scripts included, is not arithmetic.
            return std::nullopt;
        }
    }
    return tokens;
}

// `pos` is the next unread token and is shared by all three methods; each leaves it just behind
// what it has read. The tokens are held by reference and must outlive the parser, and each
// expression needs a fresh one.
struct Parser {
    const std::vector<Token>& tokens;
    size_t pos = 0;
    int depth = 0;

    std::optional<double> sum() {
        auto value = product();
        if (!value) return std::nullopt;
        // The loop makes the operators group from the left: "10-4-3" is 6, then 3.
        while (pos < tokens.size() && (isOp(tokens[pos], '+') || isOp(tokens[pos], '-'))) {
            const bool plus = isOp(tokens[pos++], '+');
            const auto rhs = product();
            if (!rhs) return std::nullopt;
            *value = plus ? *value + *rhs : *value - *rhs;
        }
        return value;
    }

    // Multiplication binds tighter because sum() only sees finished products: in "2+3*4" it gets 2
    // and then 12, giving 14. Division by zero is not stopped here but yields infinity or NaN, and
    // evaluate() tests the final value.
    std::optional<double> product() {
        auto value = factor();
        if (!value) return std::nullopt;
        while (pos < tokens.size() && (isOp(tokens[pos], '*') || isOp(tokens[pos], '/'))) {
            const bool times = isOp(tokens[pos++], '*');
            const auto rhs = factor();
            if (!rhs) return std::nullopt;
            *value = times ? *value * *rhs : *value / *rhs;
        }
        return value;
    }

    std::optional<double> factor() {
        // A run of unary minus is counted rather than recursed into, so "-----…5" cannot
        // exhaust the stack.
        bool negate = false;
        // In "2--3" sum() takes the first minus and this loop the second, so the result is 2 -
        // (-3) = 5.
        while (pos < tokens.size() && isOp(tokens[pos], '-')) {
            negate = !negate;
            ++pos;
        }
        // An expression that breaks off after an operator, such as "2+", ends here.
        if (pos >= tokens.size()) return std::nullopt;
        const Token& t = tokens[pos++];
        std::optional<double> value;
        if (const Number* n = std::get_if<Number>(&t)) {
            value = n->value;
        } else if (isOp(t, '(')) {
            // Each parenthesis costs a few stack frames; no real expression nests this deep.
            if (++depth > kMaxDepth) return std::nullopt;
            value = sum();
            // The depth counts the parentheses open at the moment, not their total, so "(1)+(2)"
            // never goes above 1.
            --depth;
            if (!value || pos >= tokens.size() || !isOp(tokens[pos], ')')) return std::nullopt;
            ++pos;
        } else {
            // A value was expected but another operator or ")" came. There is no unary plus, so
            // "+5" gives none.
            return std::nullopt;
        }
        return negate ? -*value : *value;
    }
};

} // namespace

std::optional<double> evaluate(std::string_view text) {
    std::u32string cleaned;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        // Malformed UTF-8 gives a negative `c`, which ends in the refusing branch below. The test
        // for zero is needed because strchr() also finds the end of its string.
        U8_NEXT(bytes, i, n, c);
        if (c == U'×')
            cleaned += U'*';
        else if (c == U'÷')
            cleaned += U'/';
        else if (c < 0x80 && std::strchr("0123456789.+-*/()", static_cast<char>(c)) && c != 0)
            cleaned += static_cast<char32_t>(c);
        else if (c < 0 || (c != U',' && !Text::isWhiteSpaceOrNewline(static_cast<char32_t>(c))))
            return std::nullopt; // tokenising would fail on it; don't read a long text on
    }
    // Commas and white space are gone by now, so "1,000 + 2" is read as 1000+2 and "1 2" as 12.
    const auto tokens = tokenize(cleaned);
    if (!tokens || tokens->empty()) return std::nullopt;
    Parser parser{*tokens};
    const auto value = parser.sum();
    // Tokens left over mean that the text was not one expression: "2(3)" stops after the 2, as no
    // multiplication is implied. The last test turns overflow into none.
    if (!value || parser.pos != tokens->size() || !std::isfinite(*value)) return std::nullopt;
    return value;
}

} // namespace Calc
