/*
 * Checks the word diff and the share of changed text computed from it. Diff::words turns two texts
 * into a list of pieces marked same, added or removed, and Diff::changed reduces such a list to a
 * number from 0 to 1. The tests compare exact lists, check rules that hold for each list, and try
 * sizes at and above the limit on compared cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/Diff.h"

namespace {

using Diff::Op;
using Diff::Piece;

// Rebuilds the new text by joining the pieces that were not removed.
std::string newText(const std::vector<Piece>& pieces) {
    std::string out;
    for (const auto& p : pieces)
        if (p.op != Op::removed) out += p.text;
    return out;
}

// Makes count different words, each followed by a space: "w" and 2 give "w0 w1 ". The numbers keep
// words from matching one another by chance.
std::string repeated(const std::string& word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += word + std::to_string(i) + " ";
    return out;
}

// A token is a word with the white space after it, so "teh cat" is "teh " and "cat". Words match
// even if their spacing differs, and the piece then carries the new text's spacing.
TEST(Diff, WordsByCase) {
    struct Case {
        const char* name;
        std::string from, to;
        std::vector<Piece> pieces;
    } cases[] = {
        {"both empty", "", "", {}},
        {"all added", "", "a b", {{"a b", Op::added}}},
        {"all removed", "a b", "", {{"a b", Op::removed}}},
        {"replaced word: removal first",
         "teh cat",
         "the cat",
         {{"teh ", Op::removed}, {"the ", Op::added}, {"cat", Op::same}}},
        {"spacing from the new text", "Hello  world", "Hello world", {{"Hello world", Op::same}}},
        {"space to line break is no change", "one two", "one\ntwo", {{"one\ntwo", Op::same}}},
        {"swap: tie removes first", "a b", "b a", {{"a ", Op::removed}, {"b ", Op::same}, {"a", Op::added}}},
        {"leading white space is its own token", " a", "a", {{" ", Op::removed}, {"a", Op::same}}},
        {"case matters",
         "The end",
         "the end",
         {{"The ", Op::removed}, {"the ", Op::added}, {"end", Op::same}}},
        {"canonically equal words match",
         "caf\xC3\xA9 ok",
         "cafe\xCC\x81 ok",
         {{"cafe\xCC\x81 ok", Op::same}}},
        {"inserted in the middle", "a c", "a b c", {{"a ", Op::same}, {"b ", Op::added}, {"c", Op::same}}},
        {"runs merge", "x y z", "p q z", {{"x y ", Op::removed}, {"p q ", Op::added}, {"z", Op::same}}},
        {"no-break space separates words",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "c",
         {{"a\xC2\xA0", Op::same}, {"b", Op::removed}, {"c", Op::added}}},
    };
    for (const auto& c : cases) {
        const auto pieces = Diff::words(c.from, c.to);
        EXPECT_EQ(pieces, c.pieces) << c.name;
        // Whatever the pieces look like, they must reproduce the new text byte for byte.
        EXPECT_EQ(newText(pieces), c.to) << c.name;
        // Neighbours with the same mark should have been merged into one piece. Starting at 1
        // skips empty and single-piece lists.
        for (size_t i = 1; i < pieces.size(); ++i)
            EXPECT_NE(pieces[i - 1].op, pieces[i].op) << c.name;
    }
}

// The share is the characters in added and removed pieces divided by those in all pieces: "abc"
// kept and "de" added give 2 / 5. With no characters at all the result is 0, not a division by
// zero. In the flag row, bytes would give 8 / 12 and not 1 / 3.
TEST(Diff, ChangedShare) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        double share;
    } cases[] = {
        {"empty list", {}, 0},
        {"only empty pieces", {{"", Op::added}}, 0},
        {"same and added", {{"abc", Op::same}, {"de", Op::added}}, 0.4},
        {"unchanged", {{"Hello world", Op::same}}, 0},
        {"characters, not bytes",
         {{"\xC3\xA9\xC3\xA9", Op::same}, {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", Op::removed}},
         1.0 / 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Diff::changed(c.pieces), c.share) << c.name;
    // "teh " and "the " count 4 each and "cat" 3, hence 8 of 11.
    EXPECT_DOUBLE_EQ(Diff::changed(Diff::words("teh cat", "the cat")), 8.0 / 11);
}

TEST(Diff, CellCapFallsBackToOneInsertion) {
    // 700 x 700 is 490,000 cells, above the cap of 400,000. The texts share no word, so a real
    // comparison would also yield a removal; a single added piece proves the fallback.
    const std::string old700 = repeated("w", 700), new700 = repeated("v", 700);
    const auto big = Diff::words(old700, new700);
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0], (Piece{new700, Op::added}));
    EXPECT_DOUBLE_EQ(Diff::changed(big), 1);

    // 400 x 1000 is exactly the cap and is still compared word by word.
    const std::string old400 = repeated("w", 400);
    // The new text repeats the 400 old words and adds 600, which makes the 1000 on its side.
    const auto compared = Diff::words(old400, old400 + repeated("x", 600));
    ASSERT_EQ(compared.size(), 2u);
    EXPECT_EQ(compared[0], (Piece{old400, Op::same}));
    EXPECT_EQ(compared[1].op, Op::added);
}

} // namespace
