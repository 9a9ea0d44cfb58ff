#pragma once
// The Stats page: what the user did with the bar over the last seven days.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "records/Usage.h"
#include "settings/SettingsPage.h"
#include "text/Instant.h"

namespace Kit {
class Card;
class Row;
class RowText;
class Tile;
} // namespace Kit
class QLabel;

namespace Stats {

struct Day {
    QString weekday; // abbreviated, in the user's locale and zone
    int64_t total = 0;
    bool operator==(const Day&) const = default;
};

struct Figures {
    std::vector<Day> days; // seven, oldest first
    std::vector<Usage::ActionCount> ranking;
    int64_t total = 0;
    int64_t withClaude = 0;
    int64_t secondsSaved = 0;
    QString mostUsed;
};

// Everything the page shows; the sums saturate instead of overflowing.
Figures figures(const Usage& usage, Instant now);
// "45s", "2m": minutes from 60 seconds on, the remainder dropped.
QString timeSaved(int64_t seconds);
// The name shown for a usage key.
QString name(const std::string& key);
// A bar's height: 4 for nothing to 56 for the busiest day, whatever the counts hold.
double barHeight(int64_t total, int64_t peak);
// The largest total, or 1 when none is above 0.
int64_t peak(const std::vector<Day>& days);

} // namespace Stats

// The seven bars of the "By day" card, drawn by hand.
class DayChart : public QWidget {
    Q_OBJECT
  public:
    explicit DayChart(QWidget* parent = nullptr);
    void setDays(std::vector<Stats::Day> days);
    const std::vector<Stats::Day>& days() const { return days_; }
    // Each bar's rectangle, left to right.
    std::vector<QRectF> bars() const;
    QSize sizeHint() const override { return {588, 120}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<Stats::Day> days_;
};

class Clock;

class StatsPage : public SettingsPage {
    Q_OBJECT
  public:
    StatsPage(BriselModel& model, Clock& clock, QWidget* parent = nullptr);
    void refresh() override;

    Kit::Tile* tile(int index) const { return tiles_[size_t(index)]; }
    DayChart* chart() const { return chart_; }
    // The rows of the top card shown, by title, in order.
    QStringList topRows() const;

  private:
    std::vector<Kit::Tile*> tiles_;
    DayChart* chart_;
    Clock& clock_;
    Kit::Card* top_;
    Kit::Row* nothing_;
    struct TopRow {
        std::string key;
        Kit::Row* row;
        Kit::RowText* text;
        QLabel* count;
    };
    std::vector<TopRow> rows_;
};
