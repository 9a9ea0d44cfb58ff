/*
 * Checks which texts ErrorTrace::matches takes for an error message or stack trace. A table covers
 * the forms of several languages and tools along with near misses, a second test fixes the length
 * limit, and a third reads a real trace from a fixture file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "classifier/ErrorTrace.h"

namespace {

// Case counts for some forms only: "FATAL ERROR" passes in capitals, while "typeerror" in small
// letters does not.
TEST(ErrorTrace, RecognisesTraces) {
    const struct {
        const char* name;
        // Holds a NUL byte in the last row, whose 16 bytes end after "Segmentation", before the
        // word that would make it a match.
        std::string text;
        bool trace;
    } cases[] = {
        {"python", "Traceback (most recent call last):\n  x", true},
        {"go panic", "goroutine 1\n  panic: runtime error", true},
        {"fatal error any case", "FATAL ERROR: heap limit", true},
        {"uncaught", "Uncaught ReferenceError", true},
        {"npm", "npm ERR! code E404", true},
        {"rust", "error[E0382]: borrow of moved value", true},
        {"typescript", "src/a.ts(3,1): error TS2304: x", true},
        {"compiler", "x.py:3:1: error: bad indent", true},
        {"java thread", "Exception in thread \"main\" java.lang.Oops", true},
        {"qualified exception", "java.lang.IllegalStateException: closed", true},
        {"js error", "TypeError: x is undefined", true},
        {"segfault", "Segmentation fault", true},
        {"js stack frame", "oops\n    at run (/app/main.js:10:5)", true},
        {"python frame", "  File \"x.py\", line 3, in <module>", true},
        {"lower case error", "typeerror: x is undefined", false},
        {"too short", "npm ERR! x", false},
        {"prose", "The error was fixed in the last release.", false},
        {"binary junk", std::string("\x01\xff\xfe\0Segmentation", 16), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorTrace::matches(c.text), c.trace) << c.name;
}

// The trace has 18 characters, so 19,982 fillers make exactly 20,000, still accepted, and one more
// is refused. Putting it at the end shows that the text is searched to its last character.
TEST(ErrorTrace, LengthGate) {
    const std::string trace = "Segmentation fault";
    EXPECT_TRUE(ErrorTrace::matches(std::string(20000 - trace.size(), 'x') + trace));
    EXPECT_FALSE(ErrorTrace::matches(std::string(20001 - trace.size(), 'x') + trace));
    EXPECT_FALSE(ErrorTrace::matches(std::string(20'000'000, 'x') + trace));
}

TEST(ErrorTrace, RealTraceFromFile) {
    // BRISEL_FIXTURES must be defined by the build as a string literal, since it is joined to the
    // file name at compile time.
    std::ifstream in(BRISEL_FIXTURES "/everyday-node-trace.txt");
    // Stops here if the file cannot be opened; otherwise an empty text would fail below with a
    // misleading message.
    ASSERT_TRUE(in) << "missing fixture";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(ErrorTrace::matches(text.str()));
}

} // namespace
