#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/PanelWindow.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/draw/CubicBezier.h"

namespace lm {

// Calls a function at a steady interval on the main thread.
class StepTimer {
  public:
    virtual ~StepTimer() = default;
    // Calls `step` every `seconds` from now on, until stop() or the next start(); `step` may
    // call either.
    virtual void start(double seconds, std::function<void()> step) = 0;
    virtual void stop() = 0;
};

// A GLib timeout at the default priority, so it runs also under a nested main loop.
class GLibStepTimer final : public StepTimer {
  public:
    void start(double seconds, std::function<void()> step) override;
    void stop() override;

  private:
    static gboolean fire(gpointer self);
    std::function<void()> step_;
    SourceId source_;
};

// Moves a panel's frame and its view's opacity together along a timing curve, the same for
// every window system. Each step is where the curve is at the clock's time, and the last one
// is exactly the end. The steps come either from a timer, one every 16 ms (about one frame of
// a 60 Hz display), or from the window itself, which is shown the first step at the start and
// calls step() whenever the compositor asks for the next frame.
//
// A new animation takes over from where a running one is. The completion of one that is
// superseded, stopped or finished at once is posted to the main queue, never run inside the
// call that ended it; the completion of one that reaches its end runs right after its last
// step.
class PanelAnimator {
  public:
    struct Target {
        // Puts one step on screen: the frame, the view at `alpha`, drawn and sent.
        std::function<void(const Rect& frame, double alpha)> show;
        // After the last step of an animation that ran, before its completion (optional).
        std::function<void()> finished;
        // A running animation ended before its last step: a frame asked for is not wanted
        // any more (optional).
        std::function<void()> stopped;
    };

    // The time between two timer steps.
    static constexpr double kTimerStepSeconds = 0.016;

    // Without a timer the window calls step().
    PanelAnimator(const Clock& clock, MainQueue& mainQueue, std::unique_ptr<StepTimer> timer,
                  Target target);
    ~PanelAnimator();
    PanelAnimator(const PanelAnimator&) = delete;
    PanelAnimator& operator=(const PanelAnimator&) = delete;

    // Animates from `fromFrame` and `fromAlpha` to the end values over `duration` seconds. A
    // duration that is not a positive number shows the end at once. Returns whether the
    // animation runs.
    bool start(const Rect& fromFrame, double fromAlpha, const Rect& toFrame, double toAlpha,
               double duration, TimingCurve curve, std::function<void()> completion);
    bool running() const { return animation_.has_value(); }
    // The opacity the running animation ends at.
    std::optional<double> goalAlpha() const;

    // Shows where the running animation is now; at its end the end values, then the
    // completion runs. Nothing without a running animation.
    void step();
    // Ends a running animation where it is and returns the opacity it was going to.
    std::optional<double> stop();
    // Shows the running animation's end at once.
    void finishNow();

  private:
    struct Animation {
        Rect fromFrame, toFrame;
        double fromAlpha, toAlpha;
        double duration;
        CubicBezier curve;
        double start;
        std::function<void()> completion;
    };
    // Forgets the running animation and its ticks; returns its completion.
    std::function<void()> end();
    // Ends a running animation where it is; its completion is posted.
    void supersede();

    const Clock& clock_;
    MainQueue& mainQueue_;
    std::unique_ptr<StepTimer> timer_;
    Target target_;
    std::optional<Animation> animation_;
};

}  // namespace lm
