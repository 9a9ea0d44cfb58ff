#pragma once
// The word-by-word change view of an answer against the selected text.

#include <string>
#include <string_view>
#include <vector>

namespace Diff {

enum class Op { same, added, removed };

// One run of the diff: words with the white space that follows each of them.
struct Piece {
    std::string text;
    Op op = Op::same;
    bool operator==(const Piece&) const = default;
};

// Larger pairs are not compared: the answer comes back as one insertion.
inline constexpr size_t kMaxCells = 400000;

// The pieces that turn `from` into `to`. The same and added pieces make up `to` exactly;
// unchanged words take their spacing from `to`.
std::vector<Piece> words(std::string_view from, std::string_view to);

// The share of characters in added and removed pieces, 0 for no characters at all.
double changed(const std::vector<Piece>& pieces);

} // namespace Diff
