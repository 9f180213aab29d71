#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeDispatch.h"

namespace lm::test {
namespace {

struct Entry {
    std::string what;
    std::string queue;
    double at;
    friend bool operator==(const Entry&, const Entry&) = default;
};

class FakeDispatchTest : public testing::Test {
  protected:
    void note(const std::string& what) {
        log.push_back({what, dispatch.currentQueue(), dispatch.now()});
    }

    FakeDispatch dispatch{100};
    std::vector<Entry> log;
};

TEST_F(FakeDispatchTest, RunsWorkInDeadlineOrderThenSubmissionOrderOnItsQueue) {
    auto serial = dispatch.makeSerialQueue("sampler");
    dispatch.asyncAfter(2, [&] { note("late"); });
    dispatch.async([&] { note("main1"); });
    serial->async([&] { note("serial"); });
    dispatch.async([&] {
        note("main2");
        // Posted from inside work for the same instant: still runs in this pass.
        dispatch.async([&] { note("nested"); });
    });
    dispatch.asyncAfter(1, [&] { note("soon"); });

    dispatch.runUntilIdle();
    EXPECT_EQ(dispatch.now(), 100);
    EXPECT_EQ(dispatch.pendingMainTaskCount(), 2u);
    dispatch.advance(1.5);
    EXPECT_EQ(dispatch.now(), 101.5);
    dispatch.advance(10);

    const std::vector<Entry> expected{
        {"main1", "main", 100},  {"serial", "sampler", 100}, {"main2", "main", 100},
        {"nested", "main", 100}, {"soon", "main", 101},      {"late", "main", 102},
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(dispatch.currentQueue(), "");
    EXPECT_EQ(dispatch.pendingTaskCount(), 0u);
    EXPECT_EQ(dispatch.runCount("sampler"), 1u);
}

TEST_F(FakeDispatchTest, TimerTicksAtFirstDeadlineThenEveryPeriodOnlyAfterResume) {
    auto serial = dispatch.makeSerialQueue("sampler");
    auto timer = serial->makeTimerSource();
    timer->setEventHandler([&] { note("tick"); });
    timer->schedule(0.5, 1, 0.1);
    dispatch.advance(3);
    EXPECT_TRUE(log.empty()) << "ticked before resume";
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);

    timer->resume();
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
    dispatch.advance(2.6);
    const std::vector<Entry> expected{
        {"tick", "sampler", 103.5}, {"tick", "sampler", 104.5}, {"tick", "sampler", 105.5}};
    EXPECT_EQ(log, expected);

    // Rescheduling replaces the pending tick rather than adding a second one.
    timer->schedule(0, 10, 0);
    dispatch.advance(10);
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3].at, 105.6);
    EXPECT_EQ(log[4].at, 115.6);
}

TEST_F(FakeDispatchTest, CancelledOrDestroyedWorkNeverRuns) {
    auto serial = dispatch.makeSerialQueue("sampler");
    auto timer = serial->makeTimerSource();
    int ticks = 0;
    timer->setEventHandler([&] {
        if (++ticks == 2)
            timer->cancel();
    });
    timer->schedule(1, 1, 0);
    timer->resume();
    dispatch.advance(10);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);

    auto item = std::make_shared<WorkItem>([&] { note("item"); });
    dispatch.asyncAfter(1, item);
    item->cancel();

    auto doomed = dispatch.makeSerialQueue("doomed");
    doomed->async([&] { note("dropped"); });
    auto doomedTimer = doomed->makeTimerSource();
    doomedTimer->setEventHandler([&] { note("dropped tick"); });
    doomedTimer->schedule(0, 1, 0);
    doomedTimer->resume();
    EXPECT_EQ(dispatch.liveSerialQueueCount(), 2u);
    doomed.reset();
    doomedTimer.reset();

    dispatch.advance(5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dispatch.liveSerialQueueCount(), 1u);
    EXPECT_FALSE(dispatch.nextDeadline().has_value());
}

TEST_F(FakeDispatchTest, ClockFollowsVirtualTime) {
    const Clock& clock = dispatch.clock();
    EXPECT_EQ(clock.uptimeSeconds(), 100);
    dispatch.advance(0.25);
    EXPECT_EQ(clock.uptimeSeconds(), 100.25);
}

}  // namespace
}  // namespace lm::test
