#include "platform/linux/draw/PanelAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeDispatch.h"
#include "support/GeometryPrinting.h"

namespace lm {
namespace {

// A steady timer on the fake main queue: each step is due one interval after the last began.
class FakeStepTimer final : public StepTimer {
  public:
    explicit FakeStepTimer(MainQueue& queue) : queue_(queue) {}
    ~FakeStepTimer() override { stop(); }
    void start(double seconds, std::function<void()> step) override {
        stop();
        tick_ = std::make_shared<WorkItem>([this, seconds, step] {
            start(seconds, step);
            step();
        });
        queue_.asyncAfter(seconds, tick_);
    }
    void stop() override {
        if (tick_)
            tick_->cancel();
        tick_.reset();
    }

  private:
    MainQueue& queue_;
    WorkItemPtr tick_;
};

enum class Ticks { Timer, Host };

struct Shown {
    Rect frame;
    double alpha;
};

// An animator on virtual time that writes down what it shows and in which order the
// window's hooks and the completions run.
struct AnimatorFixture {
    explicit AnimatorFixture(Ticks ticks)
        : animator(dispatch.clock(), dispatch.mainQueue(),
                   ticks == Ticks::Timer ? std::make_unique<FakeStepTimer>(dispatch.mainQueue())
                                         : nullptr,
                   {[this](const Rect& f, double a) {
                        shown.push_back({f, a});
                        events.push_back("show");
                    },
                    [this] { events.push_back("finished"); },
                    [this] { events.push_back("stopped"); }}) {}

    std::function<void()> completion(const std::string& name) {
        return [this, name] { events.push_back(name); };
    }
    int count(const std::string& name) const {
        return int(std::count(events.begin(), events.end(), name));
    }

    test::FakeDispatch dispatch{100};
    std::vector<Shown> shown;
    std::vector<std::string> events;
    PanelAnimator animator;
};

constexpr Rect kCollapsed{360, 676, 206, 38};
constexpr Rect kOpen{100.1, 590.3, 560.7, 124.3};

// a + (b - a) * 1 is not always b: the end must be set, not computed.
TEST(PanelAnimator, TheLastTimerStepIsExactlyTheEndAndTheCompletionFollowsIt) {
    ASSERT_NE(kCollapsed.x + (kOpen.x - kCollapsed.x) * 1.0, kOpen.x) << "pick inexact values";
    AnimatorFixture f(Ticks::Timer);
    const double toAlpha = 0.45;
    ASSERT_NE(0.1 + (toAlpha - 0.1) * 1.0, toAlpha);
    EXPECT_TRUE(f.animator.start(kCollapsed, 0.1, kOpen, toAlpha, 0.25, TimingCurve::EaseOut,
                                 f.completion("done")));
    EXPECT_TRUE(f.shown.empty()) << "a timer's first step comes one interval later";

    f.dispatch.advance(PanelAnimator::kTimerStepSeconds);
    ASSERT_EQ(f.shown.size(), 1u);
    const double p = CubicBezier::forCurve(TimingCurve::EaseOut).valueAt(0.016 / 0.25);
    EXPECT_NEAR(f.shown[0].frame.width, 206 + (560.7 - 206) * p, 1e-9);
    EXPECT_NEAR(f.shown[0].alpha, 0.1 + (toAlpha - 0.1) * p, 1e-9);

    f.dispatch.advance(1);
    // 0.25 s in steps of 16 ms: the 16th is the first at or past the end.
    EXPECT_EQ(f.shown.size(), 16u);
    EXPECT_EQ(f.shown.back().frame, kOpen);
    EXPECT_EQ(f.shown.back().alpha, toAlpha);
    EXPECT_FALSE(f.animator.running());
    const std::vector<std::string> tail(f.events.end() - 3, f.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"show", "finished", "done"}));
    EXPECT_EQ(f.count("done"), 1);
    EXPECT_EQ(f.count("stopped"), 0);
}

// The completion of an animation that is taken over runs later on the main queue, never
// inside the call that took over, and the new one's still runs at its own end.
TEST(PanelAnimator, ASupersededCompletionStillRunsAfterTheCallThatTookOver) {
    for (Ticks ticks : {Ticks::Timer, Ticks::Host}) {
        SCOPED_TRACE(ticks == Ticks::Timer ? "timer" : "host");
        AnimatorFixture f(ticks);
        f.animator.start(kCollapsed, 0, kOpen, 1, 0.3, TimingCurve::EaseOut, f.completion("open"));
        f.dispatch.advance(0.05);
        f.animator.step();
        const Rect halfway = f.shown.back().frame;
        f.animator.start(halfway, f.shown.back().alpha, kCollapsed, 0, 0.2, TimingCurve::EaseIn,
                         f.completion("close"));
        EXPECT_EQ(f.count("open"), 0) << "ran inside the call that superseded it";
        EXPECT_EQ(f.animator.goalAlpha(), 0.0);
        f.dispatch.runUntilIdle();
        EXPECT_EQ(f.count("open"), 1);
        EXPECT_EQ(f.count("stopped"), 1);
        for (int i = 0; i < 30 && f.animator.running(); ++i) {
            f.dispatch.advance(PanelAnimator::kTimerStepSeconds);
            if (ticks == Ticks::Host)
                f.animator.step();
        }
        EXPECT_EQ(f.shown.back().frame, kCollapsed);
        f.dispatch.runUntilIdle();
        EXPECT_EQ(f.count("open"), 1);
        EXPECT_EQ(f.count("close"), 1);
        EXPECT_EQ(f.count("finished"), 1) << "only the animation that ran to its end";
    }
}

// setFrame during an animation: the view jumps to the opacity it was going to, nothing of
// the old animation is shown any more, and its completion still runs.
TEST(PanelAnimator, AStoppedAnimationShowsNothingMoreAndItsCompletionRuns) {
    AnimatorFixture f(Ticks::Timer);
    f.animator.start(kCollapsed, 0, kOpen, 0.8, 0.3, TimingCurve::EaseOut, f.completion("done"));
    f.dispatch.advance(0.05);
    const std::size_t steps = f.shown.size();
    EXPECT_EQ(f.animator.stop(), 0.8);
    EXPECT_EQ(f.count("done"), 0);
    f.dispatch.advance(1);
    EXPECT_EQ(f.shown.size(), steps);
    EXPECT_EQ(f.count("done"), 1);
    EXPECT_EQ(f.animator.stop(), std::nullopt);
}

// The window drives the steps: the first shows the start at once, and the steps follow the
// curve at the clock's time, whenever they come.
struct CurveCase {
    const char* name;
    TimingCurve curve;
    double elapsed;   // of a 1 s animation
    double progress;  // the curve's value there (its parametric form at t = 0.5)
};

class PanelAnimatorCurve : public testing::TestWithParam<CurveCase> {};

TEST_P(PanelAnimatorCurve, AHostStepShowsTheCurveAtTheClocksTime) {
    AnimatorFixture f(Ticks::Host);
    const Rect from{0, 0, 100, 10}, to{0, 0, 300, 50};
    f.animator.start(from, 1, to, 0, 1.0, GetParam().curve, f.completion("done"));
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].frame, from);
    EXPECT_EQ(f.shown[0].alpha, 1);
    f.dispatch.advance(GetParam().elapsed);
    f.animator.step();
    ASSERT_EQ(f.shown.size(), 2u);
    EXPECT_NEAR(f.shown[1].frame.width, 100 + 200 * GetParam().progress, 1e-4);
    EXPECT_NEAR(f.shown[1].alpha, 1 - GetParam().progress, 1e-6);
    f.dispatch.advance(1);
    f.animator.step();
    EXPECT_EQ(f.shown.back().frame, to);
    EXPECT_EQ(f.count("done"), 1);
    f.animator.step();
    EXPECT_EQ(f.shown.size(), 3u) << "a step after the end shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelAnimatorCurve,
                         testing::Values(CurveCase{"easeOut", TimingCurve::EaseOut, 0.3425, 0.5},
                                         CurveCase{"easeIn", TimingCurve::EaseIn, 0.6575, 0.5},
                                         CurveCase{"easeOutStart", TimingCurve::EaseOut, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// No duration to animate over: the end shows at once, and the completion is posted.
TEST(PanelAnimator, WithoutAPositiveDurationTheEndShowsAtOnce) {
    const double durations[] = {0, -1, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double duration : durations) {
        SCOPED_TRACE(duration);
        AnimatorFixture f(Ticks::Timer);
        EXPECT_FALSE(f.animator.start(kCollapsed, 0, kOpen, 1, duration, TimingCurve::EaseOut,
                                      f.completion("done")));
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0].frame, kOpen);
        EXPECT_EQ(f.shown[0].alpha, 1);
        EXPECT_FALSE(f.animator.running());
        EXPECT_EQ(f.count("done"), 0);
        f.dispatch.advance(1);
        EXPECT_EQ(f.count("done"), 1);
        EXPECT_EQ(f.shown.size(), 1u);
    }
}

// A window that loses its surface shows the end of a running animation at once.
TEST(PanelAnimator, FinishNowShowsTheEndAndPostsTheCompletion) {
    AnimatorFixture f(Ticks::Host);
    f.animator.start(kCollapsed, 0, kOpen, 1, 0.3, TimingCurve::EaseOut, f.completion("done"));
    f.animator.finishNow();
    EXPECT_EQ(f.shown.back().frame, kOpen);
    EXPECT_FALSE(f.animator.running());
    EXPECT_EQ(f.count("done"), 0);
    f.dispatch.runUntilIdle();
    EXPECT_EQ(f.count("done"), 1);
}

}  // namespace
}  // namespace lm
