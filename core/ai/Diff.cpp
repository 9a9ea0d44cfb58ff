/*
 * Compares two texts word by word and returns runs of same, removed and added text, along with a
 * measure of how much changed. Both texts are cut into words that carry their trailing white
 * space, and each word's key becomes a small number. A table of longest common subsequences over
 * these numbers then steers a walk from the front that emits the pieces. The same and added pieces
 * joined together spell the new text.
 */
#include "ai/Diff.h"

#include <unordered_map>

#include <unicode/normalizer2.h>

#include "text/Text.h"

namespace Diff {

namespace {

struct Token {
    std::string text;
    std::string key; // the word without the white space after it
};

// The first code point decides for a character made of several, such as CR LF.
bool isSpace(const std::string& character) {
    const std::u32string cps = Text::codePoints(character);
    return !cps.empty() && Text::isWhiteSpaceOrNewline(cps.front());
}

// "a  b\n" gives the texts "a  " and "b\n" with the keys "a" and "b". White space at the very
// start becomes a token of its own with an empty key.
std::vector<Token> tokens(std::string_view text) {
    std::vector<Token> out;
    Token current;
    bool inSpace = false;
    for (const std::string& c : Text::characters(text)) {
        if (isSpace(c)) {
            inSpace = true;
            current.text += c;
            continue;
        }
        if (inSpace) {
            if (!current.text.empty()) out.push_back(std::move(current));
            // The moved-from token has unspecified contents, so it must be reset before it is
            // filled again.
            current = {};
            inSpace = false;
        }
        current.text += c;
        current.key += c;
    }
    if (!current.text.empty()) out.push_back(std::move(current));
    return out;
}

// Keys as small numbers, canonically equivalent spellings sharing one.
class Keys {
  public:
    int id(const std::string& key) {
        const auto [it, added] = ids_.try_emplace(normalized(key), static_cast<int>(ids_.size()));
        return it->second;
    }

  private:
    // An accented letter matches whether it is one code point or a letter plus a combining mark.
    // If ICU fails, the key stands as it is and matches only the same bytes.
    static std::string normalized(const std::string& key) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) return key;
        const icu::UnicodeString source = Text::u16(key);
        if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return key;
        status = U_ZERO_ERROR;
        const icu::UnicodeString out = nfc->normalize(source, status);
        return U_SUCCESS(status) ? Text::u8(out) : key;
    }

    std::unordered_map<std::string, int> ids_;
};

// Merging with the last piece keeps two neighbours from having the same op.
void emit(std::vector<Piece>& pieces, const std::string& text, Op op) {
    if (!pieces.empty() && pieces.back().op == op)
        pieces.back().text += text;
    else
        pieces.push_back({text, op});
}

} // namespace

std::vector<Piece> words(std::string_view from, std::string_view to) {
    const std::vector<Token> old = tokens(from);
    const std::vector<Token> now = tokens(to);
    const size_t m = old.size();
    const size_t n = now.size();
    // Time and memory grow with the product of the word counts. Past the limit the new text comes
    // back as one added piece with nothing marked removed, and changed() gives 1 for it.
    if (m * n > kMaxCells) return {{std::string(to), Op::added}};

    // Both texts must share this one object, or equal words would get unrelated numbers.
    Keys keys;
    std::vector<int> a(m), b(n);
    for (size_t i = 0; i < m; ++i)
        a[i] = keys.id(old[i].key);
    for (size_t j = 0; j < n; ++j)
        b[j] = keys.id(now[j].key);

    // L[i][j]: the longest common run of keys of old[i...] and now[j...].
    const size_t width = n + 1;
    // The extra row and column stay 0 and stand for the end of each text, so the loop needs no
    // bounds checks. It fills from the back because each cell reads the row below and the column
    // to the right.
    std::vector<int> table((m + 1) * width, 0);
    const auto L = [&](size_t i, size_t j) -> int& { return table[i * width + j]; };
    for (size_t i = m; i-- > 0;)
        for (size_t j = n; j-- > 0;)
            L(i, j) = a[i] == b[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));

    std::vector<Piece> pieces;
    size_t i = 0, j = 0;
    while (i < m && j < n) {
        if (a[i] == b[j]) {
            // The new text's spelling and spacing are used for a match, so a change in white space
            // after a word does not show as a change.
            emit(pieces, now[j].text, Op::same);
            ++i;
            ++j;
        } else if (L(i + 1, j) >= L(i, j + 1)) {
            // A tie takes the old word first, so a replaced word shows as removed and then added.
            emit(pieces, old[i++].text, Op::removed);
        } else {
            emit(pieces, now[j++].text, Op::added);
        }
    }
    // At most one of these two loops runs, as the walk stops when either text is used up.
    for (; i < m; ++i)
        emit(pieces, old[i].text, Op::removed);
    for (; j < n; ++j)
        emit(pieces, now[j].text, Op::added);
    return pieces;
}

// "the cat" to "the dog" has 4 same, 3 removed and 3 added characters, which gives 0.6. No text at
// all gives 0 instead of dividing by zero.
double changed(const std::vector<Piece>& pieces) {
    size_t total = 0, changes = 0;
    for (const Piece& piece : pieces) {
        const size_t count = Text::length(piece.text);
        total += count;
        if (piece.op != Op::same) changes += count;
    }
    return total == 0 ? 0.0 : static_cast<double>(changes) / static_cast<double>(total);
}

} // namespace Diff
