// The sampling half of NotchPanelController: values are read only while someone can see
// them, on the controller's own serial queue, and handed to the main thread by value.
#include "panel/NotchPanelController.h"

namespace lm {
namespace {

constexpr double kWarmupDelay = 0.3;
constexpr double kTimerFirst = 1.0;
constexpr double kTimerPeriod = 1.0;
constexpr double kTimerLeeway = 0.3;

// What a block on the sampler queue may touch: the fixed sampler and queue and the main
// queue, never the controller itself. The controller's destructor joins the queue before it
// releases the sampler, so the pointers stay good while a block runs. No block ever owns
// the controller, not even for a moment: a last reference dropped on the worker would run
// the destructor there, and that destructor joins this very worker.
struct SamplerLink {
    std::weak_ptr<NotchPanelController> owner;
    MetricsSource* sampler;
    SerialQueue* queue;
    MainQueue* mainQueue;
};

}  // namespace

class SamplerHandOff {
  public:
    static void deliver(NotchPanelController& c, const Metrics& m) { c.deliver(m); }
};

namespace {

void takeSample(const SamplerLink& link) {
    if (link.owner.expired())
        return;
    Metrics record = link.sampler->sample();
    // The delivery looks for the controller only once it runs on the main thread. Holding it
    // from here would let a pending delivery keep the controller, and with it the panel
    // window, alive past the application objects they use once the event loop has ended.
    link.mainQueue->async([owner = link.owner, record] {
        if (auto self = owner.lock())
            SamplerHandOff::deliver(*self, record);
    });
}

void submitSample(const SamplerLink& link) {
    link.queue->async([link] { takeSample(link); });
}

}  // namespace

void NotchPanelController::updateSampling() {
    if (expanded_ || pinned_ || menuBarReadoutEnabled_)
        startSampling();
    else
        stopSampling();
}

void NotchPanelController::startSampling() {
    if (timer_)
        return;
    const SamplerLink link{weak_from_this(), sampler_.get(), queue_.get(), &services_.mainQueue};

    // Serial queue: the reset lands before the first sample below.
    queue_->async([link] {
        if (!link.owner.expired())
            link.sampler->resetGpuFailures();
    });
    sampleNow();

    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    warmup_ = std::make_shared<WorkItem>([weak] {
        if (auto self = weak.lock())
            self->sampleNow();
    });
    services_.mainQueue.asyncAfter(kWarmupDelay, warmup_);

    timer_ = queue_->makeTimerSource();
    timer_->schedule(kTimerFirst, kTimerPeriod, kTimerLeeway);
    timer_->setEventHandler([link] {
        if (!link.owner.expired())
            submitSample(link);
    });
    timer_->resume();
}

void NotchPanelController::stopSampling() {
    if (warmup_) {
        warmup_->cancel();
        warmup_.reset();
    }
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void NotchPanelController::sampleNow() {
    submitSample(SamplerLink{weak_from_this(), sampler_.get(), queue_.get(), &services_.mainQueue});
}

void NotchPanelController::deliver(const Metrics& metrics) {
    lastMetrics_ = metrics;
    if (expanded_ || pinned_)
        view_->setMetrics(metrics);
    if (onMetrics_) {
        // A callback that replaces itself must not destroy the function while it runs.
        auto callback = onMetrics_;
        callback(metrics);
    }
}

}  // namespace lm
