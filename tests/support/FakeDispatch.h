#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Dispatch.h"

namespace lm::test {

// Deterministic stand-in for the main queue, serial queues and their timers, driven by
// virtual time. Nothing runs on its own: a test calls advance() or runUntilIdle(), and
// every due piece of work then runs on the calling thread in deadline order (ties in
// submission order). Serial-queue tasks and timer ticks run "on" their queue's label and
// main-queue tasks on kMainQueueLabel, so a test can check where work happened through
// currentQueue() from inside the work itself.
//
// The fake is also a Clock whose uptime follows the virtual time, so code that stamps
// samples with a clock sees the same time the queues do.
class FakeDispatch final : public MainQueue, public QueueFactory, public Clock {
  public:
    static constexpr const char* kMainQueueLabel = "main";

    explicit FakeDispatch(double startSeconds = 0);
    ~FakeDispatch() override;
    FakeDispatch(const FakeDispatch&) = delete;
    FakeDispatch& operator=(const FakeDispatch&) = delete;

    MainQueue& mainQueue() { return *this; }
    QueueFactory& queueFactory() { return *this; }
    const Clock& clock() const { return *this; }

    double now() const;
    // Runs everything due up to now + seconds in time order, then leaves the time there.
    // Work scheduled by running work is included when it falls inside the window.
    void advance(double seconds);
    // Runs everything due at the current time, including work that it schedules for the
    // current time, without moving the time.
    void runUntilIdle();
    // The deadline of the next piece of work (task or timer tick), if any.
    std::optional<double> nextDeadline() const;

    // Tasks (main or serial) submitted but not yet run; timer ticks are not counted.
    std::size_t pendingTaskCount() const;
    std::size_t pendingMainTaskCount() const;
    std::size_t pendingSerialTaskCount() const;
    // Timers that are resumed, not cancelled, not destroyed and have a tick ahead.
    std::size_t liveTimerCount() const;
    // Serial queues made and not yet destroyed.
    std::size_t liveSerialQueueCount() const;
    // Label of the queue whose work is running now; empty outside of any work.
    const std::string& currentQueue() const;
    bool onMainQueue() const { return currentQueue() == kMainQueueLabel; }
    // How many pieces of work ran on the queue with this label (timer ticks included).
    std::size_t runCount(const std::string& label) const;

    // MainQueue
    void async(Task task) override;
    void asyncAfter(double delaySeconds, Task task) override;
    using MainQueue::asyncAfter;

    // QueueFactory
    std::unique_ptr<SerialQueue> makeSerialQueue(const std::string& label) override;

    // Clock
    double uptimeSeconds() const override { return now(); }

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace lm::test
