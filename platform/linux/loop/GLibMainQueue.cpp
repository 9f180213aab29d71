#include "platform/linux/loop/GLibMainQueue.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/linux/loop/EventSource.h"

namespace lm {

GLibMainQueue::GLibMainQueue(GMainContext* context) {
    // Wakes by its ready time alone, which async() and asyncAfter() set.
    source_ = attachEventSource("main queue", G_PRIORITY_DEFAULT, {{}, {}, [this] { runDue(); }},
                                context);
}

GLibMainQueue::~GLibMainQueue() {
    // Destroy the source first so no dispatch can reach a half-destroyed queue.
    source_.reset();
}

void GLibMainQueue::async(Task task) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
    // Thread-safe: wakes the context when called from another thread.
    g_source_set_ready_time(source_.get(), 0);
}

void GLibMainQueue::asyncAfter(double delaySeconds, Task task) {
    if (std::isnan(delaySeconds) || delaySeconds <= 0) {
        async(std::move(task));
        return;
    }
    // Far beyond any real run time: never fires.
    if (delaySeconds > 1e9)
        return;
    const std::int64_t deadline =
        g_get_monotonic_time() + static_cast<std::int64_t>(std::ceil(delaySeconds * 1e6));
    std::lock_guard lock(mutex_);
    delayed_.emplace(std::make_pair(deadline, sequence_++), std::move(task));
    updateReadyTimeLocked();
}

void GLibMainQueue::updateReadyTimeLocked() {
    std::int64_t readyTime = -1;
    if (!ready_.empty())
        readyTime = 0;
    else if (!delayed_.empty())
        readyTime = delayed_.begin()->first.first;
    g_source_set_ready_time(source_.get(), readyTime);
}

void GLibMainQueue::runDue() {
    std::deque<Task> batch;
    std::vector<Task> due;
    {
        std::lock_guard lock(mutex_);
        batch.swap(ready_);
        const std::int64_t now = g_get_monotonic_time();
        while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
            due.push_back(std::move(delayed_.begin()->second));
            delayed_.erase(delayed_.begin());
        }
        updateReadyTimeLocked();
    }
    for (Task& t : batch)
        if (t)
            t();
    for (Task& t : due)
        if (t)
            t();
}

}  // namespace lm
