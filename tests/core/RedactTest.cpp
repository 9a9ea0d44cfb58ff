#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "ai/Redact.h"
#include "text/Rx.h"

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(BRISEL_FIXTURES) + "/" + name);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string kAnthropic = "sk-ant-api03-AbCdEfGhIjKlMnOp_qRsT-uv";
const std::string kCard = "4111111111111111"; // a test number that passes the Luhn check
const std::string kCard2 = "5555555555554444";

// The redaction of a text that every pass could look at whole.
Redact::Redacted applied(const std::string& text, bool personal) {
    const auto result = Redact::apply(text, personal);
    EXPECT_TRUE(result) << "a pass gave up on: " << text.substr(0, 80);
    return result.value_or(Redact::Redacted{});
}

// What the placeholders of one label hide, in their numbering order.
std::vector<std::string> hiddenAs(const std::string& label, const Redact::Map& map) {
    std::vector<std::string> out;
    for (size_t n = 1; map.count("[" + label + "-" + std::to_string(n) + "]"); ++n)
        out.push_back(map.at("[" + label + "-" + std::to_string(n) + "]"));
    return out;
}

std::vector<std::string> distinctMatches(const Rx& pattern, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& m : pattern.matches(text))
        if (std::find(out.begin(), out.end(), *m[0]) == out.end()) out.push_back(*m[0]);
    return out;
}

std::string repeated(const std::string& piece, size_t length) {
    std::string out;
    while (out.size() < length)
        out += piece;
    out.resize(length);
    return out;
}

TEST(Redact, ApplyByCase) {
    struct Case {
        const char* name;
        std::string text;
        bool personal;
        std::string redacted;
        size_t entries;
    } cases[] = {
        {"empty", "", true, "", 0},
        {"nothing to hide", "lunch at noon?", true, "lunch at noon?", 0},
        {"same key three times, one entry", kAnthropic + " " + kAnthropic + "\n" + kAnthropic, false,
         "[SECRET-1] [SECRET-1]\n[SECRET-1]", 1},
        {"key without the short name", "use sk-abcdefghijklmnop now", false, "use [SECRET-1] now", 1},
        {"key too short", "sk-abcdefghijklmno", false, "sk-abcdefghijklmno", 0},
        {"github classic", "ghp_abcdefghijklmnopqrstuvwxyz0123456789", false, "[SECRET-1]", 1},
        {"github fine-grained", "github_pat_11ABCDEFG0123456789_abcdefghij", false, "[SECRET-1]", 1},
        {"aws key id", "id AKIAIOSFODNN7EXAMPLE.", false, "id [SECRET-1].", 1},
        {"aws key id too long", "AKIAIOSFODNN7EXAMPLEX", false, "AKIAIOSFODNN7EXAMPLEX", 0},
        {"slack", "xoxb-1234567890-abcdef", false, "[SECRET-1]", 1},
        {"google", "key=AIzaSyA-abcdefghijklmnopqrstuvwxyz1234", false, "key=[SECRET-1]", 1},
        {"jwt", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.abcdefghijKLMNOP", false,
         "Bearer [SECRET-1]", 1},
        {"assignment, any case, replaced whole", "PassWord: hunter22 ok", false, "[SECRET-1] ok", 1},
        {"assignment with equals", "api_key=abcdef", false, "[SECRET-1]", 1},
        {"assignment value too short", "token = abcde", false, "token = abcde", 0},
        {"two cards numbered in order", "a " + kCard2 + " b " + kCard + " c " + kCard2, false,
         "a [CARD-1] b [CARD-2] c [CARD-1]", 2},
        {"card failing luhn stays", "4111111111111112", false, "4111111111111112", 0},
        {"card in groups of four", "4111 1111 1111 1111", false, "[CARD-1]", 1},
        {"card with hyphens", "4111-1111-1111-1111", false, "[CARD-1]", 1},
        {"two spaces split a card", "4111  1111 1111 1111", false, "4111  1111 1111 1111", 0},
        {"personal data kept when off", "mail ann@example.com or +1 555 123 4567", false,
         "mail ann@example.com or +1 555 123 4567", 0},
        {"personal data hidden when on", "mail ann@example.com or +1 555 123 4567", true,
         "mail [EMAIL-1] or [PHONE-1]", 2},
        {"phone with eight digits stays", "call 555-123-45", true, "call 555-123-45", 0},
        {"phone after a letter", "x555-123-4567", true, "x555-123-4567", 0},
        {"phone after an underscore", "_555-123-4567", true, "_555-123-4567", 0},
        {"phone after a dot", "v.555-123-4567", true, "v.555-123-4567", 0},
        {"card is not also a phone", "pay " + kCard, true, "pay [CARD-1]", 1},
        {"numbering per label", kAnthropic + " " + kCard + " ann@example.com", true,
         "[SECRET-1] [CARD-1] [EMAIL-1]", 3},
        // The second match was swallowed by the first replacement yet keeps its own entry.
        {"swallowed match still numbered", kAnthropic + " token=" + kAnthropic, false,
         "[SECRET-1] token=[SECRET-1]", 2},
    };
    for (const auto& c : cases) {
        const auto result = applied(c.text, c.personal);
        EXPECT_EQ(result.text, c.redacted) << c.name;
        EXPECT_EQ(result.map.size(), c.entries) << c.name;
        EXPECT_EQ(Redact::restore(result.text, result.map), c.text) << c.name;
    }
}

TEST(Redact, PrivateKeyWithoutEndLineIsHiddenToTheEnd) {
    const std::string text = fixture("secret-truncated-key.txt");
    ASSERT_NE(text.find("BEGIN OPENSSH"), std::string::npos) << "missing fixture";
    const auto result = applied(text, false);
    EXPECT_EQ(result.text, "Can you check why ssh refuses this key?\n\n[SECRET-1]");
    EXPECT_EQ(Redact::restore(result.text, result.map), text);
}

TEST(Redact, WholeKeyBlocksEndAtTheirOwnEndLine) {
    const auto result = applied(fixture("secret-two-keys.txt"), false);
    EXPECT_EQ(result.text, "deploy notes\n[SECRET-1]\nthen run make deploy\n[SECRET-2]\ndone\n");
    ASSERT_EQ(result.map.size(), 2u);
    EXPECT_TRUE(result.map.at("[SECRET-1]").ends_with("-----END RSA PRIVATE KEY-----"));
}

TEST(Redact, AddressAfterALongRunWithoutAtIsStillHidden) {
    const std::string text = std::string(20000, 'a') + " ann@example.com";
    EXPECT_EQ(applied(text, true).text, std::string(20000, 'a') + " [EMAIL-1]");
}

// The addresses hidden are the plain pattern's matches, in order, also where one address
// runs straight into the next.
TEST(Redact, AddressesAreThePlainPatternsMatches) {
    const Rx plain = Rx::plain("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    const char* texts[] = {
        "x@y.com5z@w.org", "a@b.com_c@d.com", "a@b.co.uk, b@c.io", "..a@b.cd", "a@b@c.de",
        "x@y.com.z@w.org", "m@n.op%q@r.st",   "no address at all", "@x.com",   "a@b.c",
    };
    for (const auto& text : texts)
        EXPECT_EQ(hiddenAs("EMAIL", applied(text, true).map), distinctMatches(plain, text)) << text;
}

// The key alternatives are searched as two patterns; they find what the one pattern of all
// nine alternatives finds, in order, also where keys touch or overlap.
TEST(Redact, SecretsAreTheOnePatternsMatches) {
    const Rx one = Rx::plain("-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]*?"
                             "(?:-----END [A-Z ]*PRIVATE KEY-----|\\z)"
                             "|\\bsk-(?:ant-)?[A-Za-z0-9_-]{16,}"
                             "|\\bgh[pousr]_[A-Za-z0-9]{20,}"
                             "|\\bgithub_pat_\\w{20,}"
                             "|\\bAKIA[0-9A-Z]{16}\\b"
                             "|\\bxox[abeprs]-[\\w-]{10,}"
                             "|\\bAIza[\\w-]{30,}"
                             "|\\beyJ[\\w-]{10,}\\.[\\w-]{10,}\\.[\\w-]{10,}"
                             "|(?i)\\b(?:password|passwd|secret|token|api[_-]?key)\\s*[:=]\\s*\\S{6,}");
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.abcdefghijKLMNOP";
    const std::string texts[] = {
        jwt,
        "x-eyJ-" + jwt,
        "eyJshort-" + jwt,
        "token=" + jwt + " " + kAnthropic,
        kAnthropic + "-" + jwt,
        "sk-aaaaaaaaaaaaaaaa\u00e9-" + jwt,
        "sk-aaaaaaaa-eyJbbbbbbbbbbbbbbbbbb\u00e9-" + jwt,
        jwt + "." + jwt,
        "eyJaaaaaaaaaaa.bbbbbbbbbbb.eyJcccccccccc.dddddddddd.eeeeeeeeee",
        "eyJaaaaaaaaaaa.bbbbbbbbbbb" + kAnthropic,
        "ghp_" + repeated("a", 30) + "eyJ-" + jwt,
        "-----BEGIN RSA PRIVATE KEY-----\n" + jwt + "\n-----END RSA PRIVATE KEY-----\n" + jwt,
        "password: " + jwt,
        "\u00e9eyJ-" + jwt + "-eyJ",
        "no key at all",
    };
    for (const auto& text : texts)
        EXPECT_EQ(hiddenAs("SECRET", applied(text, false).map), distinctMatches(one, text)) << text;
}

// Texts shaped to make each pattern try hard, as long as a selection may be, with a key, a
// card number, an address and a phone number after them: every pass reads the whole text.
TEST(Redact, HostileShapesAreReadToTheEnd) {
    const std::string tail = " " + kAnthropic + " " + kCard + " ann@example.com +1 555 123 4567";
    const char* shapes[] = {
        "-----BEGIN AAAA",
        "-----BEGIN PRIVATE KEY----",
        "sk-",
        "ghp_",
        "github_pat",
        "AKIA",
        "xoxb-",
        "AIza-",
        "eyJ-",
        "eyJaaaaaaaaaaa.",
        "eyJaaaaaaaaaaa.bbbbbbbbbb-eyJ-",
        "password ",
        "token:\t",
        "1 ",
        "1-1 ",
        "12",
        "a@a.",
        "a.@-",
        "a@",
        "1(",
        " 1((((((((",
        "1------- 1",
        "(1",
    };
    for (const char* shape : shapes) {
        const Redact::Redacted r = applied(repeated(shape, 19000) + tail, true);
        for (const std::string& hidden :
             {kAnthropic, kCard, std::string("ann@example.com"), std::string("555 123 4567")})
            EXPECT_EQ(r.text.find(hidden), std::string::npos) << shape << ": " << hidden;
        EXPECT_EQ(Redact::restore(r.text, r.map), repeated(shape, 19000) + tail) << shape;
    }
}

TEST(Redact, APassThatGivesUpRedactsNothing) {
    const std::string text = repeated("Nothing secret here, just a long note. ", 19000) + kAnthropic;
    EXPECT_FALSE(Redact::apply(text, false, 1));
    EXPECT_TRUE(Redact::apply(text, false));
}

TEST(Redact, RestorePutsBackWhateverPlaceholdersTheAnswerKept) {
    const Redact::Map map = {{"[SECRET-1]", "one"}, {"[SECRET-12]", "twelve"}, {"[CARD-1]", kCard}};
    EXPECT_EQ(Redact::restore("[SECRET-12], [SECRET-1] and [SECRET-1]", map), "twelve, one and one");
    EXPECT_EQ(Redact::restore("nothing here [SECRET-2]", map), "nothing here [SECRET-2]");
    EXPECT_EQ(Redact::restore("[SECRET-1]", {}), "[SECRET-1]");
}

TEST(Redact, Luhn) {
    struct Case {
        const char* digits;
        bool passes;
    } cases[] = {
        {"4111111111111111", true},
        {"4111111111111112", false},
        {"4222222222222", true},
        {"6011000990139424", true},
        {"378282246310005", true},
        {"411111111111", false},
        {"41111111111111111111", false},
        {"411111111111111a", false},
        {"\xD9\xA4"
         "111111111111111",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Redact::luhn(c.digits), c.passes) << c.digits;
}

} // namespace
