/*
 * Turns the results in the bar's state into row widgets and redraws them in place.
 * ResultRows::draw() chooses a form for a result, reuses the widget at that index when its form
 * matches, and otherwise builds a new one. A row stores its result in row_ before it makes its
 * chips, and the chip actions read row_ when pressed. Long rows hand their text to AnswerBox,
 * which lays out a bounded prefix and cuts it, and they share one diff cache that is swept after
 * the rows have drawn.
 */
#include "bar/ResultRows.h"
#include "look/Widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "bar/AiRuns.h"
#include "bar/BarActions.h"
#include "bar/BarSurface.h"
#include "desktop/Pasteboard.h"
#include "desktop/SoundCue.h"
#include "look/Fonts.h"
#include "look/Look.h"

namespace {

// What a label beside the value may take at most, so that no label widens the bar.
constexpr double kLabelWidth = 200;

const QFont& answerFont() {
    static const QFont made = Fonts::make(12, QFont::Normal);
    return made;
}

const QFont& addLabelFont() {
    static const QFont made = Fonts::make(10, QFont::Bold, Fonts::Design::monospaced);
    return made;
}

void setText(QLabel* label, const QString& text) {
    // Rows are redrawn at every render, so an unchanged text leaves the label alone.
    if (label->text() != text) label->setText(text);
}

QSpacerItem* flexibleSpace() {
    return new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// A text view inserts a paragraph for every CR and every LF, so CR LF would be two.
QString paragraphs(QStringView text) {
    QString out = text.toString();
    if (out.contains(u'\r')) {
        // The pair has to go first: replacing lone CRs before it would turn "a\r\nb" into two line
        // breaks.
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.replace(u'\r', u'\n');
    }
    return out;
}

int lineCount(QTextDocument& document) {
    // Block layouts report their lines only after the document has been laid out, and asking for
    // the size forces that.
    document.documentLayout()->documentSize(); // lays out what the document holds
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

void insertRuns(QTextDocument& document, const std::vector<DiffText::Run>& runs, qsizetype limit) {
    document.clear();
    QTextCursor cursor(&document);
    // One edit block: the document lays out once at its end, not after every run.
    cursor.beginEditBlock();
    for (const DiffText::Run& run : runs) {
        if (limit <= 0) break;
        // The limit counts the runs' own characters, before CR LF shrinks to one, so it can be
        // compared with the total text length and with the prefix that samePrefix() checks.
        qsizetype n = std::min(limit, run.text.size());
        // A cut between the halves of a surrogate pair would leave half a character, so the high
        // half is dropped too.
        if (n < run.text.size() && n > 0 && run.text[n - 1].isHighSurrogate()) --n;
        cursor.insertText(paragraphs(QStringView(run.text).left(n)), run.format);
        // Stepping back from a surrogate leaves one unit of the limit unused. Without this break
        // the next run would be inserted right after the gap.
        if (n < run.text.size()) break;
        limit -= n;
    }
    cursor.endEditBlock();
}

} // namespace

ResultRowView::Form ResultRowView::formOf(const ResultRow& row) {
    // The multiline flag matters for text alone; other kinds become add rows whatever it says.
    if (!row.kind.is<RowKind::Text>()) return Form::addRow;
    return row.multiline ? Form::longRow : Form::shortRow;
}

void ResultRowView::copy() {
    PasteItem item;
    // Uses the stored value and not the label, whose text may have been shortened to fit.
    item.entries.emplace_back(QStringLiteral("text/plain"), row_.value.toUtf8());
    c_.pasteboard.write({std::move(item)});
    c_.cue.done();
    c_.bar.hide();
}

ShortResultRow::ShortResultRow(Context context, QWidget* parent) : ResultRowView(context, parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 0, 0, 0);
    line->setSpacing(8);
    label_ = RowParts::label(Look::small(), this);
    value_ = RowParts::label(Look::font(), this);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting never takes the keyboard from the bar's text fields.
    value_->setFocusPolicy(Qt::NoFocus);
    value_->setMaximumWidth(int(kValueWidth));
    line->addWidget(label_);
    line->addWidget(value_);
    line->addItem(flexibleSpace());
    chips_ = RowParts::chipStrip(line, this);
}

void ShortResultRow::draw(const ResultRow& row, const BarState&) {
    row_ = row;
    const bool light = Look::isLight();
    setText(label_, RowParts::fitted(row.label, Look::small(), kLabelWidth, Qt::ElideRight));
    // Cut in the middle, so both the start and the end of a long value stay readable.
    setText(value_, RowParts::fitted(row.value, Look::font(), kValueWidth, Qt::ElideMiddle));
    RowParts::setTextColor(label_, Look::secondary(light));
    RowParts::setTextColor(value_, Look::base(light));
    std::vector<ChipSpec> chips;
    chips.push_back(RowParts::chip(QStringLiteral("Copy"), Chip::Style::plain(false), [this] { copy(); }));
    if (row.canInsert)
        chips.push_back(RowParts::chip(QStringLiteral("Insert"), Chip::Style::smart(),
                                       [this] { c_.bar.replace(row_.value); }));
    chips_->set(std::move(chips));
}

AnswerBox::AnswerBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    text_ = new QTextEdit(this);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setUndoRedoEnabled(false);
    // Selectable with the mouse (which also fills the primary selection), but never the
    // keyboard's target: the ask field keeps the focus while an answer streams in.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setContextMenuPolicy(Qt::NoContextMenu);
    // Paths and base64 have no word boundary: they break anywhere rather than overflow.
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // 400 less 10 on both sides gives 380. The view, its wrapping and the document all get this
    // width, because fill() works out its estimate and the room for the mark from the document's
    // text width.
    const int inner = kWidth - 2 * kPadding;
    text_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    text_->setLineWrapColumnOrWidth(inner);
    text_->setFixedWidth(inner);
    text_->setFont(answerFont());
    // The view paints no ground of its own, so the card drawn in paintEvent() shows through.
    text_->viewport()->setAutoFillBackground(false);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    text_->setPalette(palette);
    QTextDocument* document = text_->document();
    document->setDefaultFont(answerFont());
    // Without a margin the document's height is that of its lines, which setRuns() uses directly
    // as the view's height.
    document->setDocumentMargin(0);
    document->setTextWidth(inner);
    layout->addWidget(text_);
    setFixedWidth(kWidth);
}

// Works in two phases. First it lays out growing prefixes until there are enough lines, the text
// is used up or the cap is reached; then it finds the last line to show, cuts there and adds the
// mark. The document needs its default font and text width set beforehand, since both go into the
// estimate. An empty result means that the whole text fits and nothing was cut.
std::optional<qsizetype> AnswerBox::fill(QTextDocument& document, const std::vector<DiffText::Run>& runs,
                                         int maxLines) {
    qsizetype total = 0;
    for (const DiffText::Run& run : runs)
        total += run.text.size();
    // Shaping dominates the cost, so the first prefix is what the lines hold at the width of
    // the text's own first characters (capitals or CJK are wider than running text, and a
    // second, longer layout would cost more than this measure), with two lines to spare; a
    // prefix that falls short (narrow characters, many line breaks) grows by what its lines
    // suggest.
    QString sample;
    for (const DiffText::Run& run : runs) {
        sample += QStringView(run.text).left(kSampleLength - sample.size());
        if (sample.size() >= kSampleLength) break;
    }
    // Breaks and tabs have no useful width of their own here, so they are measured as spaces.
    for (QChar& c : sample)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator)
            c = u' ';
    static const QString running = QStringLiteral("the quick brown fox jumps over a lazy dog ");
    const QFontMetricsF metrics(document.defaultFont());
    double advance = sample.isEmpty() ? 0 : metrics.horizontalAdvance(sample) / sample.size();
    // An empty sample, or one made of characters without width, would make the next division fail
    // to give a usable number. The average of an ordinary sentence takes its place.
    if (advance <= 0) advance = metrics.horizontalAdvance(running) / running.size();
    const double perLine = document.textWidth() / advance;
    const int wanted = maxLines + 2;
    // With a width of 380 and 7 pixels a character, a line holds about 54.3; for 14 lines, 16 are
    // wanted, so the first prefix is 869 characters. The clamp keeps an extreme sample from giving
    // a tiny or huge first guess.
    qsizetype take = qsizetype(std::ceil(wanted * std::clamp(perLine, 8.0, 400.0)));
    // More than a character a pixel does not show; characters without width (marks,
    // joiners) would otherwise have the whole text laid out at every render.
    const qsizetype most = qsizetype(std::ceil(wanted * std::max(document.textWidth(), 100.0)));
    int lines = 0;
    for (;;) {
        // The take that leaves the loop is the one just laid out, so the checks and the return
        // value below describe what the document holds.
        take = std::min({take, total, most});
        insertRuns(document, runs, take);
        lines = lineCount(document);
        // One line to spare: the last shown line is settled only once the next has begun.
        if (take == total || take == most || lines > maxLines + 1) break;
        // The last line may be barely begun, so it is not counted. If 869 characters gave 10
        // lines, the next try is 869 * 16 / 9 * 1.25, rounded up to 1932, which beats the doubled
        // 1738. Doubling at least makes sure that the loop reaches the total or the cap.
        take =
            std::max(take * 2, qsizetype(std::ceil(double(take) * wanted / std::max(lines - 1, 1) * 1.25)));
    }
    if (take == total && lines <= maxLines) return std::nullopt;
    // When the cap ended the loop there may be fewer lines than allowed; the mark then goes on the
    // last one there is.
    const int last = std::min(lines, maxLines);

    // Finds the paragraph that holds the last shown line, and the line's index in it. With last at
    // 14 and paragraphs of 5, 6 and 7 lines, seen is 11 at the third, and the index is 14 - 1 - 11
    // = 2.
    QTextBlock block = document.begin();
    int index = 0;
    for (int seen = 0; block.isValid(); block = block.next()) {
        const int n = block.layout()->lineCount();
        if (seen + n >= last) {
            index = last - 1 - seen;
            break;
        }
        seen += n;
    }
    const QTextLine line = block.layout()->lineAt(index);
    // Line positions count from the start of their block, cursor positions from the start of the
    // document, so the block's position is added.
    const int lineStart = block.position() + line.textStart();
    // The mark may take on a bold format from the text before it, so its room is measured in bold.
    QFont bold = document.defaultFont();
    bold.setBold(true);
    static const QString ellipsis = QStringLiteral("…");
    const double room = document.textWidth() - QFontMetricsF(bold).horizontalAdvance(ellipsis);
    // The cut is at the end of the line or where the mark still fits after the text, whichever
    // comes first. A short line thus loses no characters to the mark.
    int end = std::min(block.position() + line.textStart() + line.textLength(),
                       block.position() + line.xToCursor(room, QTextLine::CursorBetweenCharacters));
    // Drops spaces before the mark but stops at the line's start, so a blank last line shows the
    // mark alone.
    while (end > lineStart && document.characterAt(end - 1).isSpace())
        --end;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(end);
    // Takes away the rest of the document, including the spare lines that were laid out just to
    // settle this one.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(ellipsis);
    cursor.endEditBlock();
    // Formats of mixed widths may still push the mark onto a line of its own.
    while (lineCount(document) > last && end > lineStart) {
        // The mark begins at end, so this removes the character before it and keeps the mark
        // itself. It repeats until the line count fits or the line has no text left to give up.
        cursor.setPosition(end);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        end = cursor.position();
    }
    // The laid-out prefix and not the place of the cut: characters behind the cut also had a say
    // in where the lines broke.
    return take;
}

namespace {

// Whether `a` and `b` hold the same first `n` characters in the same formats.
bool samePrefix(const std::vector<DiffText::Run>& a, const std::vector<DiffText::Run>& b, qsizetype n) {
    for (size_t i = 0; n > 0; ++i) {
        // Formats are compared run by run, so a change of colour alone counts as a difference.
        if (i >= a.size() || i >= b.size() || a[i].format != b[i].format) return false;
        const qsizetype len = std::min(n, a[i].text.size());
        if (QStringView(a[i].text).left(len) != QStringView(b[i].text).left(len)) return false;
        // If the prefix goes on past this run, both runs must end at the same place. "ab" and "cd"
        // against "abc" and "d" with n at 4 gives false although the characters agree; that costs
        // one more layout and nothing else. In the run where the prefix ends, lengths may differ,
        // which lets a streamed answer grow.
        if (len < n && a[i].text.size() != b[i].text.size()) return false;
        n -= len;
    }
    return true;
}

} // namespace

void AnswerBox::setRuns(std::vector<DiffText::Run> runs) {
    // While the whole text fits, decided_ is empty and each call lays out again. Once it is set,
    // it stays valid across this early return, since the characters it covers are unchanged.
    if (decided_ && samePrefix(runs, runs_, *decided_)) {
        runs_ = std::move(runs);
        return;
    }
    QTextDocument& document = *text_->document();
    decided_ = fill(document, runs, kMaxLines);
    runs_ = std::move(runs);
    const int lineHeight = int(std::ceil(QFontMetricsF(answerFont()).lineSpacing()));
    // An answer that is still empty keeps the height of one line.
    text_->setFixedHeight(std::max(lineHeight, int(std::ceil(document.size().height()))));
}

void AnswerBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = Look::isLight();
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
    // widget.
    const QPainterPath shape = Look::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10);
    painter.fillPath(shape, Look::at(Look::base(light), light ? 0.04 : 0.05));
    painter.strokePath(shape, QPen(Look::cardStroke(light), 1));
}

LongResultRow::LongResultRow(Context context, DiffText::Cache& diffs, QWidget* parent)
    : ResultRowView(context, parent), diffs_(diffs) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    box_ = new AnswerBox(this);
    column->addWidget(box_, 0, Qt::AlignLeft);
    auto* line = new QHBoxLayout();
    line->setSpacing(4);
    header_ = RowParts::label(Look::small(), this);
    line->addWidget(header_);
    // The stretch stands between the header and the chips, which are added to the same line
    // afterwards, and so pushes the chips to the right.
    line->addStretch(1);
    column->addLayout(line);
    chips_ = RowParts::chipStrip(line, this);
}

void LongResultRow::draw(const ResultRow& row, const BarState& state) {
    row_ = row;
    const bool light = Look::isLight();
    const QColor accent = Look::accent();
    // Without an earlier text to compare with, the switch has no effect and the plain value is
    // shown.
    const bool diff = state.showDiff && row.diffFrom.has_value();
    // The earlier text is part of the key only while the diff shows, so flipping the switch
    // refills the box, but a change to that text in the plain view does not. The accent is
    // included because the diff is styled with it.
    const Shown shown{row.value, diff ? row.diffFrom : std::nullopt, accent.rgba()};
    if (shown_ != shown) {
        box_->setRuns(diff ? DiffText::styled(diffs_.get(*row.diffFrom, row.value), accent)
                           : std::vector<DiffText::Run>{{row.value, {}}});
        shown_ = shown;
    } else if (diff) {
        diffs_.get(*row.diffFrom, row.value); // still in use: kept by the sweep
    }
    RowParts::setTextColor(box_->text(), Look::base(light));
    if (box_->text()->accessibleName() != row.label) box_->text()->setAccessibleName(row.label);

    std::vector<ChipSpec> chips;
    // A follow-up needs the finished answer, so the chip stays away while text is still arriving.
    if (row.canInsert && !state.streaming) {
        ChipSpec follow = RowParts::chip(QStringLiteral("Follow up"), Chip::Style::plain(false),
                                         [this] { c_.runs.startFollowUp(row_); });
        follow.symbol = QStringLiteral("arrow.turn.down.right");
        follow.showsTitle = false;
        follow.toolTip = [] { return QStringLiteral("Follow up: ask Claude to change this answer"); };
        chips.push_back(std::move(follow));
    }
    if (!state.streaming && row.diffFrom) {
        ChipSpec flip = RowParts::chip(diff ? QStringLiteral("Clean") : QStringLiteral("Changes"),
                                       Chip::Style::plain(diff), [this] {
                                           // The bar as it is when pressed: its state may be gone.
                                           c_.bar.edit([](BarState& st) { st.showDiff = !st.showDiff; });
                                       });
        // Captures the mode this chip was made for; flipping the switch leads to a redraw that
        // makes a new chip.
        flip.toolTip = [diff] {
            return diff ? QStringLiteral("Show the new text only") : QStringLiteral("Show what changed");
        };
        chips.push_back(std::move(flip));
    }
    chips.push_back(RowParts::chip(QStringLiteral("Copy"), Chip::Style::plain(false), [this] { copy(); }));
    if (row.canInsert)
        chips.push_back(RowParts::chip(QStringLiteral("Replace"), Chip::Style::smart(),
                                       [this] { c_.bar.replace(row_.value); }));
    chips_->set(std::move(chips));

    // The header takes what the chips leave of the box's width.
    double room = AnswerBox::kWidth;
    // Has to come after the new chips are set, since it measures them. A chip is charged its width
    // and the line's spacing of 4: chips of 60 and 80 leave 400 - 64 - 84 = 252.
    for (Chip* chip : chips_->chips())
        room -= chip->sizeHint().width() + 4;
    QString header = QStringLiteral("✦ ") + row.label;
    if (state.streaming) header += QStringLiteral(" · writing…");
    // However wide the chips are, the header is fitted to at least 60.
    setText(header_, RowParts::fitted(header, Look::small(), std::max(room, 60.0), Qt::ElideRight));
    RowParts::setTextColor(header_, Look::ai());
}

AddRow::AddRow(Context context, QWidget* parent) : ResultRowView(context, parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 0, 0, 0);
    line->setSpacing(8);
    label_ = RowParts::label(addLabelFont(), this);
    // Here the name means the class's own constant, 58, and not the 200 at the top that short rows
    // use. Fixed widths for label and texts keep the columns of successive add rows aligned.
    label_->setFixedWidth(int(kLabelWidth));
    auto* texts = new QWidget(this);
    texts->setFixedWidth(int(kTextWidth));
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    value_ = RowParts::label(Look::font(), texts);
    detail_ = RowParts::label(Look::small(), texts);
    column->addWidget(value_);
    column->addWidget(detail_);
    line->addWidget(label_);
    line->addWidget(texts);
    line->addItem(flexibleSpace());
    chips_ = RowParts::chipStrip(line, this);
}

QString AddRow::addTitle(const RowKind& kind) {
    if (kind.is<RowKind::Event>()) return QStringLiteral("+ Calendar");
    if (kind.is<RowKind::Todo>()) return QStringLiteral("+ Tasks");
    // The fallback for whatever is neither event nor to-do. A further kind needs its own case
    // above, or its chip will offer contacts.
    return QStringLiteral("+ Contacts");
}

void AddRow::draw(const ResultRow& row, const BarState& state) {
    row_ = row;
    const bool light = Look::isLight();
    setText(label_, RowParts::fitted(row.label.toUpper(), addLabelFont(), kLabelWidth, Qt::ElideRight));
    setText(value_, RowParts::fitted(row.value, Look::font(), kTextWidth, Qt::ElideRight));
    // A missing detail and an empty one are treated alike: the label is hidden, so it takes no
    // height in the column. Its old text may remain, but is set again before it is next shown.
    const bool hasDetail = row.detail && !row.detail->isEmpty();
    if (hasDetail) setText(detail_, RowParts::fitted(*row.detail, Look::small(), kTextWidth, Qt::ElideRight));
    detail_->setVisible(hasDetail);
    RowParts::setTextColor(label_, Look::accent());
    RowParts::setTextColor(value_, Look::base(light));
    RowParts::setTextColor(detail_, Look::secondary(light));
    // Added only once the add operation recorded its success in the state.
    if (state.added.contains(row.id()))
        chips_->set({RowParts::chip(QStringLiteral("✓ Added"), Chip::Style::plain(false), [] {})});
    else
        chips_->set(
            {RowParts::chip(addTitle(row.kind), Chip::Style::smart(), [this] { c_.actions.add(row_); })});
}

ResultRows::ResultRows(Context context, QWidget* parent) : QWidget(parent), c_(context) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
}

void ResultRows::draw(const BarState& state) {
    const std::vector<ResultRow>& results = state.results;
    for (size_t i = 0; i < results.size(); ++i) {
        const ResultRowView::Form form = ResultRowView::formOf(results[i]);
        // Widgets are matched by position and form, not by result: the same widget may show
        // another result after a redraw, which is why draw() has to set everything that depends on
        // the row. The pointer is empty if the widget was destroyed elsewhere, and then a new one
        // is made.
        if (i < rows_.size() && rows_[i] && rows_[i]->form() == form) {
            rows_[i]->draw(results[i], state);
            continue;
        }
        ResultRowView* made = nullptr;
        switch (form) {
        case ResultRowView::Form::shortRow:
            made = new ShortResultRow(c_, this);
            break;
        case ResultRowView::Form::longRow:
            made = new LongResultRow(c_, diffs_, this);
            break;
        case ResultRowView::Form::addRow:
            made = new AddRow(c_, this);
            break;
        }
        // Drawn before it is inserted and shown, so it does not appear without its content.
        made->draw(results[i], state);
        if (i < rows_.size()) {
            Widgets::discard(layout_, rows_[i]);
            rows_[i] = made;
        } else {
            rows_.emplace_back(made);
        }
        // Inserting at the result's own index keeps the order on screen when a row in the middle
        // changes its form.
        layout_->insertWidget(int(i), made);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        made->show();
    }
    // Fewer results than last time: the surplus goes from the end, because the rows before it were
    // already redrawn for the results at their index. With 3 rows and 1 result, the rows at 2 and
    // then 1 are dropped.
    while (rows_.size() > results.size()) {
        Widgets::discard(layout_, rows_.back());
        rows_.pop_back();
    }
    // Comes after the drawing, during which the long rows ask for the diffs they still use.
    diffs_.sweep();
    setVisible(!results.empty());
}

std::vector<ResultRowView*> ResultRows::rows() const {
    // Destroyed rows are skipped, so an index in this list need not match the index of a result.
    std::vector<ResultRowView*> out;
    for (const QPointer<ResultRowView>& row : rows_)
        if (row) out.push_back(row);
    return out;
}
