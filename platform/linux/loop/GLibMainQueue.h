#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/UniqueFd.h"

namespace lm {

// The main queue on a GLib main context: one source that polls an eventfd for tasks to run
// now and whose ready time is the earliest deadline of the later ones, so an empty queue
// costs no wake-up. async/asyncAfter may be called from any thread; tasks run on the thread
// that iterates the context.
class GLibMainQueue final : public MainQueue {
  public:
    explicit GLibMainQueue(GMainContext* context = nullptr);
    ~GLibMainQueue() override;
    GLibMainQueue(const GLibMainQueue&) = delete;
    GLibMainQueue& operator=(const GLibMainQueue&) = delete;

    void async(Task task) override;
    void asyncAfter(double delaySeconds, Task task) override;
    using MainQueue::asyncAfter;

  private:
    void runDue();
    void defer();
    void wake();
    void updateReadyTimeLocked();

    std::mutex mutex_;
    std::deque<Task> ready_;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Task> delayed_;
    std::uint64_t sequence_ = 0;
    // Main-thread only: a batch is running, and tasks came due under a nested loop it runs.
    bool running_ = false;
    bool deferred_ = false;
    UniqueFd wake_;  // readable while ready_ holds tasks nobody has taken yet
    SourcePtr source_;
};

}  // namespace lm
