// The wait of a coroutine for the first of several signals or a time limit.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "base/Wake.h"

namespace {

// Whether the wake came once the time was up, never before.
QCoro::Task<void> waitOut(std::chrono::milliseconds limit, bool* onTime) {
    Wake wake;
    const QDeadlineTimer deadline(limit);
    wake.after(limit);
    co_await wake.next();
    *onTime = deadline.hasExpired();
}

} // namespace

// A caller that waits until its own deadline has passed would wait for ever after a wake
// that came early: the time limit comes once, and not before its time. Limits of a few
// seconds, which Qt's coarse timers round to the nearest boundary within 5 %.
TEST(Wake, ATimeLimitWakesNoEarlierThanItsTime) {
    std::vector<int> limits;
    for (int ms = 2000; ms <= 3000; ms += 90)
        limits.push_back(ms);
    std::vector<char> onTime(limits.size(), 0);
    std::vector<QCoro::Task<void>> waits;
    for (size_t i = 0; i < limits.size(); ++i)
        waits.push_back(waitOut(std::chrono::milliseconds(limits[i]), reinterpret_cast<bool*>(&onTime[i])));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (size_t i = 0; i < limits.size(); ++i)
        EXPECT_TRUE(onTime[i]) << limits[i] << " ms";
}
