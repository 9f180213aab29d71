#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PanelFixture.h"

namespace lm::test {
namespace {

struct Call {
    std::string what;
    double at;
    friend bool operator==(const Call&, const Call&) = default;
};

class SamplingTest : public PanelFixture {
  protected:
    // The sampler calls, all of which must have run on the sampler queue.
    std::vector<Call> calls() const {
        std::vector<Call> out;
        for (const auto& c : samplerLog->calls) {
            EXPECT_EQ(c.queue, "ledgemeter.sampler") << c.what << " at " << c.at;
            out.push_back({c.what, c.at});
        }
        return out;
    }
    void readout(bool on) { c().setMenuBarReadoutEnabled(on); }
};

TEST_F(SamplingTest, StartTakesResetImmediateWarmUpThenOnePerSecond) {
    make();
    readout(true);
    readout(true);  // already running: nothing more
    advance(2.5);
    const std::vector<Call> expected{
        {"reset", 0}, {"sample", 0}, {"sample", 0.3}, {"sample", 1}, {"sample", 2},
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
    ASSERT_EQ(delivered.size(), 4u);
    for (const std::string& q : deliveredOn)
        EXPECT_EQ(q, FakeDispatch::kMainQueueLabel);
    EXPECT_EQ(c().lastMetrics(), delivered.back());
}

TEST_F(SamplingTest, StopAndStartWithinTheWarmUpDelay) {
    make();
    readout(true);
    advance(0.1);
    readout(false);
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    advance(0.1);
    readout(true);
    advance(2.1);
    // The first warm-up (0.3) and the first timer (1.0) never fire.
    const std::vector<Call> expected{
        {"reset", 0},    {"sample", 0},   {"reset", 0.2},  {"sample", 0.2},
        {"sample", 0.5}, {"sample", 1.2}, {"sample", 2.2},
    };
    EXPECT_EQ(calls(), expected);
}

TEST_F(SamplingTest, ASampleAlreadySubmittedIsStillDelivered) {
    make();
    readout(true);
    readout(false);
    advance(3);
    EXPECT_EQ(samples(), 1u);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
}

TEST_F(SamplingTest, ReadoutWhileCollapsedFeedsLastMetricsAndCallbackButNotTheView) {
    make();
    readout(true);
    advance(1.5);
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(view->metrics(), Metrics{}) << "the view shows no record yet";
    EXPECT_EQ(c().lastMetrics(), delivered.back());

    // Expanding takes no extra sample; the view gets the next tick.
    hover(true);
    settle();
    EXPECT_EQ(samples(), 3u);
    EXPECT_EQ(view->metrics(), Metrics{});
    advance(0.5);
    EXPECT_EQ(view->metrics(), delivered.back());
}

TEST_F(SamplingTest, IdenticalRecordsAreBothDelivered) {
    Metrics same;
    same.cpu = 0.25;
    same.ramUsed = 7;
    samplerLog->script = {same, same};
    make();
    c().setPinned(true);
    advance(0.3);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], same);
    EXPECT_EQ(delivered[1], same);
    EXPECT_EQ(view->metrics(), same);
}

TEST_F(SamplingTest, TickDuringTheCollapseAnimationSkipsTheViewThenSamplingStops) {
    make();
    c().showExpanded();
    panel->finishAll();
    advance(1.9);
    const Metrics shown = view->metrics();
    ASSERT_EQ(shown, delivered.back());
    c().hideExpanded();
    advance(0.1);  // the tick at 2.0, while the collapse runs
    EXPECT_EQ(samples(), 4u);
    EXPECT_EQ(delivered.size(), 4u);
    EXPECT_EQ(c().lastMetrics(), delivered.back());
    EXPECT_EQ(view->metrics(), shown) << "the view skipped the tick";
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);

    panel->finishAll();
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    advance(5);
    EXPECT_EQ(samples(), 4u);
}

TEST_F(SamplingTest, CollapseCompletionKeepsSamplingForTheReadout) {
    make();
    readout(true);
    c().showExpanded();
    panel->finishAll();
    c().hideExpanded();
    panel->finishAll();
    settle();
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
    // One start only: the expansion found the timer running.
    EXPECT_EQ(samplerLog->resets(), 1u);
}

TEST_F(SamplingTest, ReadoutOffWhilePinnedKeepsSampling) {
    make();
    c().setPinned(true);
    readout(true);
    readout(false);
    advance(2);
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
    EXPECT_EQ(samples(), 4u);
}

TEST_F(SamplingTest, WithoutANotchTheReadoutStillSamples) {
    screens.change({plainScreen()});
    make();
    readout(true);
    advance(1);
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(view->metrics(), Metrics{});

    // Losing the notch later keeps the readout's sampling.
    screens.change({notchScreen()});
    c().setPinned(true);
    screens.change({plainScreen()});
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
}

TEST_F(SamplingTest, EachStartResetsTheGpuReaderAheadOfItsFirstSample) {
    make();
    for (int i = 0; i < 3; ++i) {
        c().showExpanded();
        panel->finishAll();
        advance(0.5);
        c().hideExpanded();
        panel->finishAll();
        advance(0.5);
    }
    std::vector<std::string> order;
    for (const auto& call : samplerLog->calls)
        order.push_back(call.what);
    const std::vector<std::string> expected{"reset",  "sample", "sample", "reset", "sample",
                                            "sample", "reset",  "sample", "sample"};
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace lm::test
