#pragma once

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/linux/GLibHandles.h"

namespace lm {

// The main queue on a GLib main context: one source, ready while async() tasks wait and
// otherwise by its ready time, the earliest deadline, so an empty queue costs no wake-up.
// async/asyncAfter may be called from any thread; tasks run on the thread that iterates
// the context.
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
    void updateReadyTimeLocked();

    GMainContext* context_;  // not owned; nullptr is the default context
    std::mutex mutex_;
    std::deque<Task> ready_;
    std::atomic<bool> pending_{false};  // ready_ is not empty
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Task> delayed_;
    std::uint64_t sequence_ = 0;
    SourcePtr source_;
};

}  // namespace lm
