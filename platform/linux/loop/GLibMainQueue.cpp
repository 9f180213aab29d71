#include "platform/linux/loop/GLibMainQueue.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/linux/loop/EventSource.h"

namespace lm {

GLibMainQueue::GLibMainQueue(GMainContext* context) : context_(context) {
    // Ready when async() left a task; delayed tasks wake it by its ready time.
    auto pending = [this] { return pending_.load(std::memory_order_acquire); };
    source_ = attachEventSource("main queue", G_PRIORITY_DEFAULT,
                                {pending, pending, [this] { runDue(); }}, context);
}

GLibMainQueue::~GLibMainQueue() {
    // Destroy the source first so no dispatch can reach a half-destroyed queue.
    source_.reset();
}

void GLibMainQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
        pending_.store(true, std::memory_order_release);
    }
    // Outside every lock, and without the context's (which setting a ready time takes while
    // it signals): the loop thread wakes to a free queue instead of waking only to wait
    // for this thread twice, once a sample.
    g_main_context_wakeup(context_);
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
    const std::int64_t readyTime = delayed_.empty() ? -1 : delayed_.begin()->first.first;
    g_source_set_ready_time(source_.get(), readyTime);
}

void GLibMainQueue::runDue() {
    std::deque<Task> batch;
    std::vector<Task> due;
    {
        std::lock_guard lock(mutex_);
        batch.swap(ready_);
        pending_.store(false, std::memory_order_relaxed);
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
