// The Stats page's figures from stored usage, and the page itself.
#include <gtest/gtest.h>

#include <limits>

#include "Golden.h"
#include "SettingsTestRig.h"
#include "settings/Kit.h"
#include "settings/StatsPage.h"

namespace {

// A fixed span of 24 hours, not a calendar day. Stepping back in it lands on the expected dates
// only while the zone's offset stays the same over the days covered.
constexpr auto kDay = std::chrono::hours(24);

// The usage with `counts` on the day `daysAgo` before `now`.
void add(Usage& usage, Instant now, int daysAgo, std::map<std::string, int64_t> counts) {
    // The first use of a day creates its map and later uses return the same one, so repeated calls
    // for one day add up. The page test fills today key by key this way.
    auto& day = usage.days[Usage::key(now - daysAgo * kDay)];
    for (auto& [k, n] : counts)
        day[k] += n;
}

std::vector<int64_t> totals(const Stats::Figures& f) {
    std::vector<int64_t> out;
    for (const auto& d : f.days)
        out.push_back(d.total);
    return out;
}

} // namespace

// The pinned zone decides which local day the instant belongs to: 20:26:40 UTC is 22:26:40 in
// Berlin, still Thursday, so the week runs from Friday to Thursday.
TEST(StatsFigures, FromUsage) {
    PinnedZone zone("Europe/Berlin");
    const Instant now = Instants::fromUnixSeconds(1'780'000'000); // a Thursday
    {
        const Stats::Figures f = Stats::figures(Usage(), now);
        // An empty usage still gives seven days of zero, not an empty list.
        EXPECT_EQ(totals(f), std::vector<int64_t>(7, 0));
        EXPECT_EQ(f.total, 0);
        EXPECT_EQ(f.withClaude, 0);
        EXPECT_EQ(Stats::timeSaved(f.secondsSaved), QStringLiteral("0s"));
        EXPECT_EQ(f.mostUsed, QStringLiteral("–"));
        QStringList names;
        for (const auto& d : f.days)
            names << d.weekday;
        EXPECT_EQ(names, (QStringList{"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu"}));
    }
    {
        Usage u;
        add(u, now, 6, {{"copy", 3}});
        add(u, now, 0, {{"aiFix", 1}, {"custom", 2}, {"snippet", 1}, {"screenText", 1}});
        add(u, now, 9, {{"copy", 50}}); // older than the week
        const Stats::Figures f = Stats::figures(u, now);
        // Oldest day first: the 3 copies of six days ago open the week, and today's 1 + 2 + 1 + 1
        // = 5 close it. The 50 from nine days ago would have made the total 58.
        EXPECT_EQ(totals(f), (std::vector<int64_t>{3, 0, 0, 0, 0, 0, 5}));
        EXPECT_EQ(f.total, 8);
        // One aiFix and two custom uses make 3; the snippet and the screenText use stay out.
        EXPECT_EQ(f.withClaude, 3) << "AI actions and custom actions";
        EXPECT_EQ(f.mostUsed, QStringLiteral("Copy"));
        // Equal counts by key: aiFix, screenText, snippet after copy and custom.
        std::vector<std::string> keys;
        for (const auto& e : f.ranking)
            keys.push_back(e.action);
        EXPECT_EQ(keys, (std::vector<std::string>{"copy", "custom", "aiFix", "screenText", "snippet"}));
        // Copy saves 1 s, an AI action 45 s, anything else (custom included) 2 s.
        EXPECT_EQ(f.secondsSaved, 3 * 1 + 2 * 2 + 45 + 2 + 2);
    }
}

TEST(StatsFigures, TextsAndBars) {
    // Minutes are cut off, not rounded, so 119 s is still 1m, and there is no step up to hours:
    // 3600 s reads 60m.
    for (const auto& [s, text] : std::vector<std::pair<int64_t, const char*>>{
             {0, "0s"}, {45, "45s"}, {59, "59s"}, {60, "1m"}, {119, "1m"}, {150, "2m"}, {3600, "60m"}})
        EXPECT_EQ(Stats::timeSaved(s), QString::fromLatin1(text)) << s;
    // A key without a name of its own is shown as it is, as screenText is here.
    for (const auto& [key, name] :
         std::vector<std::pair<const char*, const char*>>{{"custom", "Your actions"},
                                                          {"snippet", "Snippets"},
                                                          {"claudeAllow", "Allowed in Claude Code"},
                                                          {"claudeDeny", "Denied in Claude Code"},
                                                          {"copy", "Copy"},
                                                          {"screenText", "screenText"},
                                                          {"Copy", "Copy"}})
        EXPECT_EQ(Stats::name(key), QString::fromUtf8(name)) << key;
    EXPECT_EQ(Stats::barHeight(0, 1), 4);
    EXPECT_EQ(Stats::barHeight(1, 1), 56);
    // Height is 4 plus the count's share of the peak times 52: 5 of 10 gives 4 + 26 = 30.
    EXPECT_EQ(Stats::barHeight(5, 10), 30);
    // Hand-edited counts never draw outside 4 to 56.
    EXPECT_EQ(Stats::barHeight(-40, 1), 4);
    EXPECT_EQ(Stats::barHeight(std::numeric_limits<int64_t>::max(), 1), 56);
    // The peak divides the counts, so it stays at 1 or more even when the week holds only negative
    // numbers.
    EXPECT_EQ(Stats::peak({{"Mon", -5}, {"Tue", -1}}), 1);
}

TEST(StatsFigures, HugeCountsSaturate) {
    PinnedZone zone("UTC");
    const Instant now = Instants::fromUnixSeconds(1'780'000'000);
    Usage u;
    // Twice this is 2^63 + 18, which is 19 past the largest int64_t. Even with the -7 counted in,
    // the exact total lies 12 past it, so the sum has to stop at the limit.
    const int64_t huge = std::numeric_limits<int64_t>::max() / 2 + 10;
    add(u, now, 1, {{"aiFix", huge}});
    add(u, now, 2, {{"aiTranslate", huge}});
    add(u, now, 3, {{"copy", -7}});
    const Stats::Figures f = Stats::figures(u, now);
    EXPECT_EQ(f.total, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(f.withClaude, std::numeric_limits<int64_t>::max());
    // Stuck at the top, then the negative count taken off: never wrapped round.
    EXPECT_GE(f.secondsSaved, std::numeric_limits<int64_t>::max() - 7);
}

TEST(StatsPage, ShowsTheWeekAndFollowsNewUses) {
    PinnedZone zone("UTC");
    SettingsRig s;
    const Instant now = s.rig.clock.at;
    Usage u;
    add(u, now, 6, {{"copy", 4}});
    // k0 gets 10 uses, k1 gets 9, down to 1 for k9: 55 today, and 59 with the 4 copies of six days
    // ago.
    for (int i = 0; i < 10; ++i)
        add(u, now, 0, {{"k" + std::to_string(i), 10 - i}});
    s.model->setUsage(u);
    s.model->setSettingsPage(QStringLiteral("stats"));
    SettingsWindow& w = s.open();
    auto* page = qobject_cast<StatsPage*>(w.page(QStringLiteral("stats")));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tile(0)->value(), QStringLiteral("59"));
    EXPECT_EQ(page->tile(1)->value(), QStringLiteral("0"));
    EXPECT_EQ(page->tile(3)->value(), QStringLiteral("k0"));
    EXPECT_EQ(page->topRows(), (QStringList{"k0", "k1", "k2", "k3", "k4", "k5"})) << "six at most";
    const std::vector<QRectF> bars = page->chart()->bars();
    ASSERT_EQ(bars.size(), 7u);
    // Today's 55 is the peak, so the 4 copies give about 7.8. The height is not rounded to whole
    // pixels.
    EXPECT_DOUBLE_EQ(bars[0].height(), 4 / 55.0 * 52 + 4);
    EXPECT_DOUBLE_EQ(bars[6].height(), 56);
    for (int i = 1; i < 6; ++i)
        EXPECT_DOUBLE_EQ(bars[size_t(i)].height(), 4);
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/stats"));

    // Rows follow by key: a new leader moves up, one that left the six goes.
    QWidget* k0 = w.findChild<QWidget*>(QStringLiteral("top-k0"));
    // The same usage grows, so today is now 85, custom leads with 30 and k5 drops to seventh
    // place, out of the list.
    add(u, now, 0, {{"custom", 30}});
    s.model->setUsage(u);
    s.settle();
    EXPECT_EQ(page->topRows(), (QStringList{"Your actions", "k0", "k1", "k2", "k3", "k4"}));
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("top-k0")), k0) << "kept, not rebuilt";
    EXPECT_EQ(page->tile(1)->value(), QStringLiteral("30"));

    s.model->setUsage(Usage());
    s.settle();
    EXPECT_EQ(page->topRows(), QStringList{"Nothing yet"});
    EXPECT_EQ(page->tile(2)->value(), QStringLiteral("0s"));
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/stats-empty"));
}
