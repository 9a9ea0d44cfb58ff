/*
 * Turns the word diff of two texts into runs ready to draw: fragments() makes the diff, styled()
 * gives each fragment its format, and Cache keeps fragments, not formats, so a new accent colour
 * needs no new diff.
 */
#include "bar/DiffText.h"

#include <QFont>

#include <algorithm>

#include "look/Look.h"

namespace DiffText {

// The diff works on UTF-8, so both texts are converted going in and each piece coming out.
std::vector<Fragment> fragments(const QString& from, const QString& to) {
    const std::vector<Diff::Piece> pieces = Diff::words(from.toStdString(), to.toStdString());
    std::vector<Fragment> out;
    out.reserve(pieces.size());
    for (const Diff::Piece& piece : pieces)
        out.push_back({QString::fromStdString(piece.text), piece.op});
    return out;
}

QTextCharFormat format(Diff::Op op, const QColor& accent) {
    QTextCharFormat out;
    switch (op) {
    case Diff::Op::same:
        break;
    case Diff::Op::added:
        out.setFontWeight(QFont::Bold);
        out.setForeground(accent);
        break;
    case Diff::Op::removed:
        out.setFontStrikeOut(true);
        out.setForeground(Look::at(Look::red(), 0.8));
        break;
    }
    return out;
}

std::vector<Run> styled(const std::vector<Fragment>& fragments, const QColor& accent) {
    std::vector<Run> out;
    out.reserve(fragments.size());
    for (const Fragment& fragment : fragments)
        out.push_back({fragment.text, format(fragment.op, accent)});
    return out;
}

const std::vector<Fragment>& Cache::get(const QString& from, const QString& to) {
    for (Entry& entry : entries_)
        if (entry.from == from && entry.to == to) {
            entry.used = true;
            return entry.fragments;
        }
    entries_.push_back({from, to, fragments(from, to), true});
    return entries_.back().fragments;
}

void Cache::sweep() {
    // Only entries that get() marked since the last sweep stay; clearing the marks below starts
    // the next round. References from get() to a dropped entry end here.
    std::erase_if(entries_, [](const Entry& entry) { return !entry.used; });
    for (Entry& entry : entries_)
        entry.used = false;
}

} // namespace DiffText
