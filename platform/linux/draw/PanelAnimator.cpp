#include "platform/linux/draw/PanelAnimator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lm {

namespace {

double lerp(double a, double b, double p) {
    return a + (b - a) * p;
}

Rect lerp(const Rect& a, const Rect& b, double p) {
    return {lerp(a.x, b.x, p), lerp(a.y, b.y, p), lerp(a.width, b.width, p),
            lerp(a.height, b.height, p)};
}

}  // namespace

void GLibStepTimer::start(double seconds, std::function<void()> step) {
    step_ = std::move(step);
    source_ = SourceId(g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::lround(seconds * 1000)),
                                          &GLibStepTimer::fire, this, nullptr));
}

void GLibStepTimer::stop() {
    source_.reset();
    step_ = {};
}

gboolean GLibStepTimer::fire(gpointer data) {
    // A copy: the step may replace the timer's own.
    const std::function<void()> step = static_cast<GLibStepTimer*>(data)->step_;
    step();
    // A step that stopped the timer removed this source already; GLib then reads no answer.
    return G_SOURCE_CONTINUE;
}

PanelAnimator::PanelAnimator(const Clock& clock, MainQueue& mainQueue,
                             std::unique_ptr<StepTimer> timer, Target target)
    : clock_(clock), mainQueue_(mainQueue), timer_(std::move(timer)), target_(std::move(target)) {}

PanelAnimator::~PanelAnimator() {
    if (timer_)
        timer_->stop();
}

std::optional<double> PanelAnimator::goalAlpha() const {
    if (!animation_)
        return std::nullopt;
    return animation_->toAlpha;
}

bool PanelAnimator::start(const Rect& fromFrame, double fromAlpha, const Rect& toFrame,
                          double toAlpha, double duration, TimingCurve curve,
                          std::function<void()> completion) {
    // The one taken over from stops where it is.
    supersede();
    if (!(duration > 0) || !std::isfinite(duration)) {
        target_.show(toFrame, toAlpha);
        if (completion)
            mainQueue_.async(std::move(completion));
        return false;
    }
    animation_ = Animation{fromFrame, toFrame,  fromAlpha,       toAlpha,
                           duration,  CubicBezier::forCurve(curve), clock_.uptimeSeconds(),
                           std::move(completion)};
    if (timer_)
        timer_->start(kTimerStepSeconds, [this] { step(); });
    else
        step();
    return true;
}

void PanelAnimator::step() {
    if (!animation_)
        return;
    const Animation& a = *animation_;
    const double t = std::min(1.0, (clock_.uptimeSeconds() - a.start) / a.duration);
    if (t < 1) {
        const double p = a.curve.valueAt(t);
        target_.show(lerp(a.fromFrame, a.toFrame, p), lerp(a.fromAlpha, a.toAlpha, p));
        return;
    }
    const Rect toFrame = a.toFrame;
    const double toAlpha = a.toAlpha;
    // Over before its last step shows: that step asks for no further frame, and the
    // completion may start the next animation.
    std::function<void()> completion = end();
    target_.show(toFrame, toAlpha);
    if (target_.finished)
        target_.finished();
    if (completion)
        completion();
}

std::optional<double> PanelAnimator::stop() {
    if (!animation_)
        return std::nullopt;
    const double goal = animation_->toAlpha;
    supersede();
    return goal;
}

void PanelAnimator::finishNow() {
    if (!animation_)
        return;
    const Rect toFrame = animation_->toFrame;
    const double toAlpha = animation_->toAlpha;
    std::function<void()> completion = end();
    if (target_.stopped)
        target_.stopped();
    target_.show(toFrame, toAlpha);
    if (completion)
        mainQueue_.async(std::move(completion));
}

std::function<void()> PanelAnimator::end() {
    std::function<void()> completion = std::move(animation_->completion);
    animation_.reset();
    if (timer_)
        timer_->stop();
    return completion;
}

void PanelAnimator::supersede() {
    if (!animation_)
        return;
    std::function<void()> completion = end();
    if (target_.stopped)
        target_.stopped();
    if (completion)
        mainQueue_.async(std::move(completion));
}

}  // namespace lm
