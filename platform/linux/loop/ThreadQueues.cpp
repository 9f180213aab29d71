#include "platform/linux/loop/ThreadQueues.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace lm {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWorkerNice = 10;
// The kernel's default timer slack for normal threads.
constexpr unsigned long kDefaultSlackNs = 50'000;
constexpr std::size_t kThreadNameMax = 15;

struct Timer {
    std::shared_ptr<const Task> handler;
    SteadyClock::duration firstDelay{};
    SteadyClock::duration period{};  // zero: fires once
    unsigned long leewayNs = 0;
    SteadyClock::time_point deadline{};
    bool scheduled = false;
    bool resumed = false;
    bool cancelled = false;
    bool armed() const { return scheduled && resumed && !cancelled; }
};

// Where the worker sleeps. A condition variable's timed wait costs two system calls per
// tick (the wait, then a wake-up of the mutex that glibc marks contended on the way out of
// every wait); the worker wakes once a second, so this is one futex word instead: one call
// to sleep, and none to wake a worker that is not asleep.
class WorkerBell {
  public:
    // The value to sleep on; taken under the state mutex, before it is let go, so a change
    // made after that is never slept through.
    std::uint32_t ticket() const { return rings_.load(std::memory_order_acquire); }

    // Sleeps until ring() after `ticket` was taken, or until `deadline` (none: no limit).
    void sleep(std::uint32_t ticket, const std::chrono::steady_clock::time_point* deadline) {
        timespec until{};
        if (deadline) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                deadline->time_since_epoch())
                                .count();
            until.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        asleep_.store(true);
        // An absolute wait on CLOCK_MONOTONIC, the clock of std::chrono::steady_clock. It
        // returns at once when a ring came after the ticket; a signal or a spurious return
        // just sends the worker round its loop again.
        ::syscall(SYS_futex, &rings_, FUTEX_WAIT_BITSET_PRIVATE, ticket,
                  deadline ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
        asleep_.store(false);
    }

    // Called after the change is made and the state mutex let go.
    void ring() {
        rings_.fetch_add(1);
        // Both sides are sequentially consistent: either the sleeper's flag is seen here, or
        // the new value is seen by the kernel's comparison before it sleeps.
        if (asleep_.load())
            ::syscall(SYS_futex, &rings_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

  private:
    std::atomic<std::uint32_t> rings_{0};
    std::atomic<bool> asleep_{false};
};

// Everything the worker and the handles share; one mutex guards it all.
struct WorkerState {
    std::mutex mutex;
    WorkerBell bell;
    std::deque<Task> tasks;
    std::list<std::weak_ptr<Timer>> timers;
    bool stopping = false;
    // Timer fields below are guarded by `mutex` too.
};

SteadyClock::duration toDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return SteadyClock::duration::zero();
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(std::min(seconds, 1e9)));
}

class ThreadTimerSource final : public TimerSource {
  public:
    explicit ThreadTimerSource(std::shared_ptr<WorkerState> state)
        : state_(std::move(state)), timer_(std::make_shared<Timer>()) {
        std::lock_guard lock(state_->mutex);
        state_->timers.push_back(timer_);
    }
    ~ThreadTimerSource() override { cancel(); }

    void schedule(double firstDelaySeconds, double periodSeconds, double leewaySeconds) override {
        {
            std::lock_guard lock(state_->mutex);
            timer_->firstDelay = toDuration(firstDelaySeconds);
            timer_->period = toDuration(periodSeconds);
            timer_->leewayNs = static_cast<unsigned long>(
                std::llround(std::clamp(leewaySeconds, 0.0, 10.0) * 1e9));
            timer_->scheduled = true;
            if (!timer_->resumed)
                return;
            arm();
        }
        state_->bell.ring();
    }
    void setEventHandler(Task handler) override {
        auto shared = std::make_shared<const Task>(std::move(handler));
        std::lock_guard lock(state_->mutex);
        if (!timer_->cancelled)
            timer_->handler = std::move(shared);
    }
    void resume() override {
        {
            std::lock_guard lock(state_->mutex);
            if (timer_->resumed || timer_->cancelled)
                return;
            timer_->resumed = true;
            if (!timer_->scheduled)
                return;
            arm();
        }
        state_->bell.ring();
    }
    void cancel() override {
        std::shared_ptr<const Task> released;
        {
            std::lock_guard lock(state_->mutex);
            timer_->cancelled = true;
            released = std::move(timer_->handler);
        }
        state_->bell.ring();
        // `released` goes here, outside the lock: the handler may own arbitrary objects.
    }

  private:
    // Under the mutex; the caller rings the worker's bell once it has let the mutex go.
    void arm() { timer_->deadline = SteadyClock::now() + timer_->firstDelay; }

    std::shared_ptr<WorkerState> state_;
    std::shared_ptr<Timer> timer_;
};

void nameCurrentThread(const std::string& label) {
    pthread_setname_np(pthread_self(), label.substr(0, kThreadNameMax).c_str());
}

void lowerCurrentThreadPriority() {
    // On Linux a nice value set for the thread id applies to that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
}

void workerLoop(const std::shared_ptr<WorkerState>& state) {
    unsigned long appliedSlack = kDefaultSlackNs;
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (!state->tasks.empty()) {
            Task task = std::move(state->tasks.front());
            state->tasks.pop_front();
            lock.unlock();
            if (task)
                task();
            task = nullptr;
            lock.lock();
            continue;
        }

        // Earliest armed timer; forget the ones whose handles are gone.
        std::shared_ptr<Timer> next;
        std::optional<unsigned long> slack;  // the smallest leeway any armed timer allows
        for (auto it = state->timers.begin(); it != state->timers.end();) {
            auto timer = it->lock();
            if (!timer || timer->cancelled) {
                it = state->timers.erase(it);
                continue;
            }
            ++it;
            if (!timer->armed())
                continue;
            if (!next || timer->deadline < next->deadline)
                next = timer;
            slack = std::min(slack.value_or(timer->leewayNs), timer->leewayNs);
        }
        if (!next) {
            const std::uint32_t ticket = state->bell.ticket();
            lock.unlock();
            state->bell.sleep(ticket, nullptr);
            lock.lock();
            continue;
        }
        // Zero would mean "back to the default" to the kernel; one nanosecond is exact.
        const unsigned long wanted = std::max(1ul, *slack);
        if (wanted != appliedSlack) {
            prctl(PR_SET_TIMERSLACK, wanted, 0, 0, 0);
            appliedSlack = wanted;
        }
        const auto now = SteadyClock::now();
        if (next->deadline > now) {
            const std::uint32_t ticket = state->bell.ticket();
            const SteadyClock::time_point deadline = next->deadline;
            lock.unlock();
            state->bell.sleep(ticket, &deadline);
            lock.lock();
            continue;
        }
        if (next->period > SteadyClock::duration::zero()) {
            next->deadline += next->period;
            // Ticks missed while the thread was held up fire once, not in a burst.
            if (next->deadline <= now)
                next->deadline = now + next->period;
        } else {
            next->scheduled = false;
        }
        std::shared_ptr<const Task> handler = next->handler;
        lock.unlock();
        if (handler && *handler)
            (*handler)();
        handler.reset();
        lock.lock();
    }
}

class ThreadSerialQueue final : public SerialQueue {
  public:
    explicit ThreadSerialQueue(const std::string& label) : state_(std::make_shared<WorkerState>()) {
        worker_ = std::thread([state = state_, label] {
            nameCurrentThread(label);
            lowerCurrentThreadPriority();
            workerLoop(state);
        });
    }
    ~ThreadSerialQueue() override {
        std::deque<Task> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            dropped.swap(state_->tasks);
        }
        state_->bell.ring();
        worker_.join();
    }

    void async(Task task) override {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->stopping)
                return;
            state_->tasks.push_back(std::move(task));
        }
        state_->bell.ring();
    }

    std::unique_ptr<TimerSource> makeTimerSource() override {
        return std::make_unique<ThreadTimerSource>(state_);
    }

  private:
    std::shared_ptr<WorkerState> state_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<SerialQueue> ThreadQueueFactory::makeSerialQueue(const std::string& label) {
    return std::make_unique<ThreadSerialQueue>(label);
}

}  // namespace lm
