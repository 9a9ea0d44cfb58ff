#pragma once
// The word diff of an answer against the text it would replace, as a styled text: added
// words bold in the accent colour, removed words struck through in red. It is built from
// text formats, never from markup, so no word of either text is ever read as HTML.

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <list>
#include <vector>

#include "ai/Diff.h"

namespace DiffText {

// One run of the diff in UTF-16 text.
struct Fragment {
    QString text;
    Diff::Op op = Diff::Op::same;
    bool operator==(const Fragment&) const = default;
};

// One run of a styled text: its characters and how they are drawn.
struct Run {
    QString text;
    QTextCharFormat format;
};

// The pieces of the word diff that turns `from` into `to`, in order.
std::vector<Fragment> fragments(const QString& from, const QString& to);

// How a piece is drawn: same pieces as the text around them, added ones bold in `accent`,
// removed ones struck through in the system red at 0.8.
QTextCharFormat format(Diff::Op op, const QColor& accent);

// The styled text of the fragments.
std::vector<Run> styled(const std::vector<Fragment>& fragments, const QColor& accent);

// The fragments of the pairs drawn lately, so that a pair of texts is compared once
// however often the bar redraws.
class Cache {
  public:
    const std::vector<Fragment>& get(const QString& from, const QString& to);
    // Forgets the pairs not asked for since the last sweep.
    void sweep();
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        QString from;
        QString to;
        std::vector<Fragment> fragments;
        bool used = true;
    };
    // A list, so that what get() gave stays valid while later pairs are added.
    std::list<Entry> entries_;
};

} // namespace DiffText
