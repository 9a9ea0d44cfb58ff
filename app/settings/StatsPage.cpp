/*
 * Turns the usage record into a week's figures and shows them as four tiles, a hand-painted bar
 * chart and a ranked list of actions. StatsPage::refresh() reads the clock, has figures() work out
 * the numbers, and hands them to the tiles, the chart and the rows. The functions in Stats keep no
 * state, while the chart and the list remember what they last showed and reuse it where they can.
 * The constructor fixes the order of the tiles and puts the "Nothing yet" row first, and refresh()
 * relies on both positions.
 */
#include "settings/StatsPage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "actions/Action.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "settings/Kit.h"
#include "settings/Theme.h"

namespace Stats {

namespace {

// A sum can overflow only when both operands have the same sign, so the sign of b alone tells
// which limit was passed: the maximum plus 1 stays the maximum.
int64_t plus(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

// An overflowing product has no zero factor, so unlike signs mean it fell below the minimum and
// like signs that it rose above the maximum.
int64_t times(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_mul_overflow(a, b, &out))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return out;
}

QString weekday(Instant day) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString(u"EEE"), icu::Locale::getDefault(), status));
    // Without a formatter the name is empty, and the day still keeps its bar and its count.
    if (U_FAILURE(status) || !format) return {};
    icu::UnicodeString out;
    format->format(Instants::toUDate(day), out);
    // Both types hold UTF-16 units, so the cast changes no data. The length is passed because the
    // buffer need not end in a null, and QString copies the text before `out` goes away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

Figures figures(const Usage& usage, Instant now) {
    Figures f;
    for (const Usage::DayTotal& d : usage.lastDays(7, now)) {
        f.days.push_back({weekday(d.day), d.total});
        f.total = plus(f.total, d.total);
    }
    // The total above comes from the day totals, but the Claude count and the time saved are
    // summed from this ranking, so they cover just the entries top() returns.
    f.ranking = usage.top(7, now);
    for (const Usage::ActionCount& entry : f.ranking) {
        const auto action = Action::parse(entry.action);
        if ((action && action->isAI()) || entry.action == "custom")
            f.withClaude = plus(f.withClaude, entry.count);
        f.secondsSaved = plus(f.secondsSaved, times(entry.count, Usage::secondsSaved(entry.action)));
    }
    f.mostUsed = f.ranking.empty() ? QStringLiteral("–") : name(f.ranking.front().action);
    return f;
}

QString timeSaved(int64_t seconds) {
    // Whole-number division drops the rest: 119 gives "1m". There is no larger unit, so 7200 gives
    // "120m".
    if (seconds >= 60) return QString::number(seconds / 60) + QLatin1Char('m');
    return QString::number(seconds) + QLatin1Char('s');
}

QString name(const std::string& key) {
    if (key == "custom") return QStringLiteral("Your actions");
    if (key == "snippet") return QStringLiteral("Snippets");
    if (key == "claudeAllow") return QStringLiteral("Allowed in Claude Code");
    if (key == "claudeDeny") return QStringLiteral("Denied in Claude Code");
    if (const auto action = Action::parse(key)) {
        const std::string_view label = action->label();
        return QString::fromUtf8(label.data(), qsizetype(label.size()));
    }
    // A key that is neither listed above nor parsed as an action is shown as it is stored.
    return QString::fromStdString(key);
}

int64_t peak(const std::vector<Day>& days) {
    // Starting at 0 passes over negative totals, and the floor of 1 below gives a week without
    // actions a usable divisor.
    int64_t most = 0;
    for (const Day& d : days)
        most = std::max(most, d.total);
    return most > 0 ? most : 1;
}

double barHeight(int64_t total, int64_t peak) {
    // Dividing as doubles keeps the fraction: a total of 5 against a peak of 10 gives 0.5, hence a
    // height of 30. The clamp holds negative totals at 0 and totals above the peak at 1.
    const double share = std::clamp(double(total) / double(std::max<int64_t>(peak, 1)), 0.0, 1.0);
    return share * 52 + 4;
}

} // namespace Stats

DayChart::DayChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart"));
    setAccessibleName(QStringLiteral("Actions by day"));
    setFixedHeight(120);
}

void DayChart::setDays(std::vector<Stats::Day> days) {
    // Equal days need no repaint and no new accessible description, so repeated refreshes cost
    // little.
    if (days == days_) return;
    days_ = std::move(days);
    QStringList said;
    for (const Stats::Day& d : days_)
        said << d.weekday + QLatin1Char(' ') + QString::number(d.total);
    setAccessibleDescription(said.join(QStringLiteral(", ")));
    update();
}

namespace {

constexpr double kSpacing = 10, kLeft = 18, kRight = 18, kTop = 14, kBottom = 10;

QFont chartFont(bool bold) {
    return Kit::font(11, bold ? QFont::Bold : QFont::Normal);
}

} // namespace

std::vector<QRectF> DayChart::bars() const {
    std::vector<QRectF> out;
    if (days_.empty()) return out;
    const double n = double(days_.size());
    // At a width of 588 with seven days, the margins take 36 and the six gaps 60, leaving about
    // 70.3 for each column. The bar is at most 30 wide and centred in it; a narrower column
    // narrows the bar.
    const double column = (width() - kLeft - kRight - kSpacing * (n - 1)) / n;
    const double label = QFontMetricsF(chartFont(false)).height();
    // Bars stand on this line, which leaves room beneath for the weekday, a gap of 4 and the
    // bottom margin.
    const double bottom = height() - kBottom - label - 4;
    const int64_t peak = Stats::peak(days_);
    for (size_t i = 0; i < days_.size(); ++i) {
        const double h = Stats::barHeight(days_[i].total, peak);
        const double w = std::min(30.0, column);
        const double x = kLeft + double(i) * (column + kSpacing) + (column - w) / 2;
        out.emplace_back(x, bottom - h, w, h);
    }
    return out;
}

void DayChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRectF> rects = bars();
    const double n = double(days_.size());
    // This must stay the same formula as in bars(), or the texts drift away from their bars. With
    // no days the divisor is 0, but the result goes unused because `rects` is empty.
    const double column = (width() - kLeft - kRight - kSpacing * (n - 1)) / n;
    const QFontMetricsF bold(chartFont(true)), plain(chartFont(false));
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF bar = rects[i];
        const double x = kLeft + double(i) * (column + kSpacing);
        // The gradient spans the bar's own height, so a short bar runs through both colours too.
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, QColor(255, 79, 123));
        fill.setColorAt(1, Theme::purple());
        p.fillPath(Look::continuousRect(bar, 7), fill);
        p.setFont(chartFont(true));
        p.setPen(Qt::white);
        const QString total = QString::number(days_[i].total);
        // The count gets the whole column rather than the bar's width, so it can be wider than the
        // bar before it is elided.
        p.drawText(QRectF(x, bar.top() - 4 - bold.height(), column, bold.height()), Qt::AlignCenter,
                   bold.elidedText(total, Qt::ElideRight, column));
        p.setFont(chartFont(false));
        p.setPen(Theme::soft());
        p.drawText(QRectF(x, bar.bottom() + 4, column, plain.height()), Qt::AlignCenter,
                   plain.elidedText(days_[i].weekday, Qt::ElideRight, column));
    }
}

StatsPage::StatsPage(BriselModel& model, Clock& clock, QWidget* parent)
    : SettingsPage(model, parent), clock_(clock) {
    addTitle(QStringLiteral("Stats"));
    addSubtitle(QStringLiteral("The last 7 days."));
    auto* tileRow = new QWidget;
    tileRow->setObjectName(QStringLiteral("tiles"));
    auto* tileLayout = new QHBoxLayout(tileRow);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->setSpacing(8);
    // refresh() fills these tiles by index, so a change of order here needs the same change there.
    for (const char* label : {"actions", "with Claude", "time saved, roughly", "most used"}) {
        auto* tile = new Kit::Tile(QString(), QString::fromUtf8(label));
        // The object name takes the label up to its first comma, with hyphens for spaces: "time
        // saved, roughly" becomes "tile-time-saved".
        tile->setObjectName(QStringLiteral("tile-") + QString::fromUtf8(label)
                                                          .section(QLatin1Char(','), 0, 0)
                                                          .replace(QLatin1Char(' '), QLatin1Char('-')));
        tileLayout->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    add(tileRow);
    addHeading(QStringLiteral("By day"));
    Kit::Card* byDay = addCard();
    chart_ = new DayChart;
    byDay->add(chart_);
    addHeading(QStringLiteral("Top actions"));
    top_ = addCard();
    nothing_ = new Kit::Row(new Kit::RowText(QStringLiteral("Nothing yet"),
                                             QStringLiteral("Use the bar and your actions show up here.")));
    nothing_->setObjectName(QStringLiteral("nothingYet"));
    top_->add(nothing_);
    finish();
}

void StatsPage::refresh() {
    const Stats::Figures f = Stats::figures(model_.usage(), clock_.now());
    tiles_[0]->setValue(QString::number(f.total));
    tiles_[1]->setValue(QString::number(f.withClaude));
    tiles_[2]->setValue(Stats::timeSaved(f.secondsSaved));
    tiles_[3]->setValue(f.mostUsed);
    chart_->setDays(f.days);

    // The row is hidden rather than removed, so it keeps its place at index 0 and the ranking
    // starts at 1.
    nothing_->setHidden(!f.ranking.empty());
    const size_t shown = std::min<size_t>(f.ranking.size(), 6);
    // Rows are matched by key; a key that left the list takes its row with it.
    std::vector<TopRow> kept;
    for (size_t i = 0; i < shown; ++i) {
        const Usage::ActionCount& entry = f.ranking[i];
        auto it =
            std::find_if(rows_.begin(), rows_.end(), [&](const TopRow& r) { return r.key == entry.action; });
        TopRow row;
        if (it != rows_.end()) {
            row = *it;
            // Taking each matched row out of rows_ leaves there, after the loop, exactly the rows
            // whose keys are no longer shown.
            rows_.erase(it);
        } else {
            row.key = entry.action;
            row.text = new Kit::RowText(Stats::name(entry.action));
            row.row = new Kit::Row(row.text);
            row.row->setObjectName(QStringLiteral("top-") + QString::fromStdString(entry.action));
            row.count = Kit::label(QString(), Kit::font(13, QFont::Bold), Theme::soft());
            row.row->addTrailing(row.count);
        }
        const QString count = QString::number(entry.count);
        if (row.count->text() != count) row.count->setText(count);
        row.row->setAccessibleName(row.text->title() + QLatin1Char(' ') + count);
        // After the "Nothing yet" row, in ranking order.
        Kit::place(top_->rows(), row.row, int(i) + 1);
        kept.push_back(row);
    }
    // These left the ranking or fell below the sixth place; they go before rows_ is replaced,
    // while their pointers are still held.
    for (TopRow& gone : rows_)
        Kit::retire(top_->rows(), gone.row);
    rows_ = std::move(kept);
    top_->update();
}

QStringList StatsPage::topRows() const {
    QStringList out;
    for (int i = 0; i < top_->rows()->count(); ++i) {
        auto* row = qobject_cast<Kit::Row*>(top_->rows()->itemAt(i)->widget());
        // The cast skips items that are not rows, and isHidden() reads the row's own state, so a
        // closed window does not empty the list. With no ranking the result is "Nothing yet".
        if (!row || row->isHidden()) continue;
        if (auto* text = qobject_cast<Kit::RowText*>(row->leading())) out << text->title();
    }
    return out;
}
