#include "platform/linux/loop/GLibMainQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/linux/loop/EventSource.h"

namespace lm {

GLibMainQueue::GLibMainQueue(GMainContext* context)
    : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Wakes when async() has made the descriptor readable, or by its ready time, which
    // asyncAfter() sets. Without an eventfd (out of descriptors) async() falls back to the
    // ready time.
    source_ = attachEventSource("main queue", G_PRIORITY_DEFAULT, {{}, {}, [this] { runDue(); }},
                                context, wake_.get());
    // GLib takes a source that may not recurse off the poll set while it dispatches and puts
    // it back after, and each of the two writes the context's wake-up descriptor: the loop
    // then polls once more for nothing. Once a second that is three system calls and a loop
    // pass. runDue() keeps the queue serial under a nested loop itself.
    g_source_set_can_recurse(source_.get(), TRUE);
}

GLibMainQueue::~GLibMainQueue() {
    // Destroy the source first so no dispatch can reach a half-destroyed queue.
    source_.reset();
}

// A sampler thread hands a result over every second. Setting the source's ready time would
// wake the main thread while this thread still holds the context's lock (and ours), and the
// woken thread would at once block on them again: two extra context switches per hand-over.
// The eventfd is written after both are let go, and only when the queue was empty: a
// non-empty queue has a wake-up on its way already.
void GLibMainQueue::async(Task task) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = ready_.empty();
        ready_.push_back(std::move(task));
        if (!wake_) {
            g_source_set_ready_time(source_.get(), 0);
            return;
        }
    }
    if (first)
        wake();
}

void GLibMainQueue::wake() {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter near 2^64; a failed write would only delay the task
    // to the next wake-up.
    (void)!write(wake_.get(), &one, sizeof one);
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
    if (!ready_.empty() && !wake_)
        readyTime = 0;
    else if (!delayed_.empty())
        readyTime = delayed_.begin()->first.first;
    g_source_set_ready_time(source_.get(), readyTime);
}

// A task that runs a nested main loop (a modal dialog) must not see later tasks run under
// it. What comes due meanwhile waits: the wake-up is taken and the ready time cleared, so the
// nested loop does not spin on them, and the batch's end wakes the queue again.
void GLibMainQueue::defer() {
    deferred_ = true;
    if (wake_) {
        std::uint64_t count = 0;
        (void)!read(wake_.get(), &count, sizeof count);
    }
    g_source_set_ready_time(source_.get(), -1);
}

void GLibMainQueue::runDue() {
    if (running_)
        return defer();
    // Emptied before the tasks are taken: a task queued after the swap below finds the queue
    // empty and writes again.
    if (wake_) {
        std::uint64_t count = 0;
        (void)!read(wake_.get(), &count, sizeof count);
    }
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
    running_ = true;
    for (Task& t : batch)
        if (t)
            t();
    for (Task& t : due)
        if (t)
            t();
    running_ = false;
    if (std::exchange(deferred_, false)) {
        if (wake_)
            wake();
        else
            g_source_set_ready_time(source_.get(), 0);
    }
}

}  // namespace lm
