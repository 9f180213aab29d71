#include "support/FakeDispatch.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace lm::test {

namespace {

struct TimerState {
    Task handler;
    double firstDelay = 0;
    double period = 0;
    bool scheduled = false;
    bool resumed = false;
    bool cancelled = false;
    // Bumped whenever the pending tick is replaced, so a stale tick is skipped.
    std::uint64_t generation = 0;
    bool tickPending = false;
};

struct QueueState {
    std::string label;
    bool alive = true;
};

struct Work {
    std::shared_ptr<QueueState> queue;  // null for the main queue
    Task task;                          // tasks
    std::shared_ptr<TimerState> timer;  // timer ticks
    std::uint64_t generation = 0;
};

}  // namespace

struct FakeDispatch::State {
    double now = 0;
    std::uint64_t nextSequence = 0;
    std::map<std::pair<double, std::uint64_t>, Work> work;
    std::map<std::string, std::size_t> runs;
    std::string current;
    std::size_t liveQueues = 0;

    void add(double due, Work w) {
        work.emplace(std::make_pair(due, nextSequence++), std::move(w));
    }

    void scheduleTick(const std::shared_ptr<QueueState>& queue,
                      const std::shared_ptr<TimerState>& timer, double due) {
        ++timer->generation;
        timer->tickPending = true;
        add(due, Work{queue, {}, timer, timer->generation});
    }

    bool isStale(const Work& w) const {
        if (w.queue && !w.queue->alive)
            return true;
        if (w.timer)
            return w.timer->cancelled || !w.timer->resumed || w.generation != w.timer->generation;
        return false;
    }

    // Runs the earliest work due at or before `limit`; false when there is none.
    bool runOne(double limit) {
        while (!work.empty()) {
            auto it = work.begin();
            if (it->first.first > limit)
                return false;
            const double due = it->first.first;
            Work w = std::move(it->second);
            work.erase(it);
            if (isStale(w))
                continue;
            if (due > now)
                now = due;
            const std::string label = w.queue ? w.queue->label : kMainQueueLabel;
            std::string previous = std::exchange(current, label);
            ++runs[label];
            if (w.timer) {
                auto timer = w.timer;
                timer->tickPending = false;
                const bool repeats = std::isfinite(timer->period) && timer->period > 0;
                if (repeats)
                    scheduleTick(w.queue, timer, due + timer->period);
                // Copy: the handler may cancel its own timer, which releases it.
                Task handler = timer->handler;
                if (handler)
                    handler();
            } else if (w.task) {
                w.task();
            }
            current = std::move(previous);
            return true;
        }
        return false;
    }
};

namespace {

class FakeTimerSource final : public TimerSource {
  public:
    FakeTimerSource(std::shared_ptr<FakeDispatch::State> state, std::shared_ptr<QueueState> queue)
        : state_(std::move(state)),
          queue_(std::move(queue)),
          timer_(std::make_shared<TimerState>()) {}
    ~FakeTimerSource() override { cancel(); }

    void schedule(double firstDelaySeconds, double periodSeconds, double) override {
        if (timer_->cancelled)
            return;
        timer_->firstDelay = std::max(0.0, firstDelaySeconds);
        timer_->period = periodSeconds;
        timer_->scheduled = true;
        if (timer_->resumed)
            state_->scheduleTick(queue_, timer_, state_->now + timer_->firstDelay);
    }
    void setEventHandler(Task handler) override {
        if (!timer_->cancelled)
            timer_->handler = std::move(handler);
    }
    void resume() override {
        if (timer_->cancelled || timer_->resumed)
            return;
        timer_->resumed = true;
        if (timer_->scheduled)
            state_->scheduleTick(queue_, timer_, state_->now + timer_->firstDelay);
    }
    void cancel() override {
        timer_->cancelled = true;
        timer_->tickPending = false;
        timer_->handler = nullptr;
    }

  private:
    std::shared_ptr<FakeDispatch::State> state_;
    std::shared_ptr<QueueState> queue_;
    std::shared_ptr<TimerState> timer_;
};

class FakeSerialQueue final : public SerialQueue {
  public:
    FakeSerialQueue(std::shared_ptr<FakeDispatch::State> state, std::string label)
        : state_(std::move(state)), queue_(std::make_shared<QueueState>()) {
        queue_->label = std::move(label);
        ++state_->liveQueues;
    }
    // Like the real queue, a destroyed queue drops the work it has not started.
    ~FakeSerialQueue() override {
        queue_->alive = false;
        --state_->liveQueues;
    }

    void async(Task task) override {
        state_->add(state_->now, Work{queue_, std::move(task), {}, 0});
    }
    std::unique_ptr<TimerSource> makeTimerSource() override {
        return std::make_unique<FakeTimerSource>(state_, queue_);
    }

  private:
    std::shared_ptr<FakeDispatch::State> state_;
    std::shared_ptr<QueueState> queue_;
};

}  // namespace

FakeDispatch::FakeDispatch(double startSeconds) : state_(std::make_shared<State>()) {
    state_->now = startSeconds;
}

FakeDispatch::~FakeDispatch() = default;

double FakeDispatch::now() const {
    return state_->now;
}

void FakeDispatch::advance(double seconds) {
    const double target = state_->now + std::max(0.0, seconds);
    while (state_->runOne(target)) {
    }
    state_->now = std::max(state_->now, target);
}

void FakeDispatch::runUntilIdle() {
    while (state_->runOne(state_->now)) {
    }
}

std::optional<double> FakeDispatch::nextDeadline() const {
    for (const auto& [key, w] : state_->work)
        if (!state_->isStale(w))
            return key.first;
    return std::nullopt;
}

std::size_t FakeDispatch::pendingMainTaskCount() const {
    std::size_t n = 0;
    for (const auto& [key, w] : state_->work)
        n += !w.timer && !w.queue;
    return n;
}

std::size_t FakeDispatch::pendingSerialTaskCount() const {
    std::size_t n = 0;
    for (const auto& [key, w] : state_->work)
        n += !w.timer && w.queue && !state_->isStale(w);
    return n;
}

std::size_t FakeDispatch::pendingTaskCount() const {
    return pendingMainTaskCount() + pendingSerialTaskCount();
}

std::size_t FakeDispatch::liveTimerCount() const {
    std::size_t n = 0;
    for (const auto& [key, w] : state_->work)
        n += w.timer && !state_->isStale(w);
    return n;
}

std::size_t FakeDispatch::liveSerialQueueCount() const {
    return state_->liveQueues;
}

const std::string& FakeDispatch::currentQueue() const {
    return state_->current;
}

std::size_t FakeDispatch::runCount(const std::string& label) const {
    auto it = state_->runs.find(label);
    return it == state_->runs.end() ? 0 : it->second;
}

void FakeDispatch::async(Task task) {
    state_->add(state_->now, Work{nullptr, std::move(task), {}, 0});
}

void FakeDispatch::asyncAfter(double delaySeconds, Task task) {
    // A deadline that never comes: the task never runs.
    if (std::isinf(delaySeconds) && delaySeconds > 0)
        return;
    const double delay = std::isnan(delaySeconds) ? 0.0 : std::max(0.0, delaySeconds);
    state_->add(state_->now + delay, Work{nullptr, std::move(task), {}, 0});
}

std::unique_ptr<SerialQueue> FakeDispatch::makeSerialQueue(const std::string& label) {
    return std::make_unique<FakeSerialQueue>(state_, label);
}

}  // namespace lm::test
