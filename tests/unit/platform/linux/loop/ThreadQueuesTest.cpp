#include <glib.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/loop/GLibMainQueue.h"
#include "platform/linux/loop/ThreadQueues.h"

namespace lm {
namespace {

std::string taskStatusField(pid_t tid, const std::string& field) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(field.size() + 1);
    return {};
}

// Waits for everything submitted to `queue` so far.
void drain(SerialQueue& queue) {
    std::promise<void> done;
    queue.async([&] { done.set_value(); });
    done.get_future().wait();
}

// The thread that runs the queue's tasks.
pid_t workerOf(SerialQueue& queue) {
    std::promise<pid_t> tid;
    queue.async([&] { tid.set_value(gettid()); });
    return tid.get_future().get();
}

// Where a worker thread is blocked, from the system call the kernel shows for it: the wait
// on its bell without a deadline (nothing to do), with one (a timer is armed), or anything
// else (running, or blocked elsewhere).
enum class Blocked { Elsewhere, WaitingForWork, WaitingForATimer };

Blocked blockedIn(pid_t tid) {
    // "number arg1 ... arg6 sp pc" while blocked in a system call, "running" otherwise.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string address, op, value, timeout;
    if (!(in >> number >> address >> op >> value >> timeout) || number != SYS_futex ||
        std::stoul(op, nullptr, 16) != FUTEX_WAIT_BITSET_PRIVATE)
        return Blocked::Elsewhere;
    return std::stoul(timeout, nullptr, 16) == 0 ? Blocked::WaitingForWork
                                                 : Blocked::WaitingForATimer;
}

// Waits until the worker blocks in the wait given; the limit only ends a test that fails.
[[nodiscard]] bool awaitBlocked(pid_t tid, Blocked wait) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (blockedIn(tid) != wait) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(ThreadSerialQueue, RunsTasksInOrderOnANamedWorkerThatSleepsWhenIdle) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("ledgemeter.sampler");
    std::vector<int> order;
    std::atomic<pid_t> worker{0};
    for (int i = 0; i < 100; ++i)
        queue->async([&, i] {
            order.push_back(i);
            worker = gettid();
        });
    drain(*queue);

    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    ASSERT_NE(worker.load(), gettid());

    std::ifstream comm("/proc/self/task/" + std::to_string(worker.load()) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "ledgemeter.samp");

    // Lowered priority: a positive nice value for the worker alone.
    std::ifstream statFile("/proc/self/task/" + std::to_string(worker.load()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    ASSERT_GT(values.size(), 16u);
    EXPECT_GT(std::stoi(values[16]), 0) << "nice value of the worker";

    // An idle worker must not wake up on its own: once it waits for work, it stays there.
    ASSERT_TRUE(awaitBlocked(worker, Blocked::WaitingForWork));
    const std::string before = taskStatusField(worker, "voluntary_ctxt_switches");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taskStatusField(worker, "voluntary_ctxt_switches"), before);
    EXPECT_EQ(blockedIn(worker), Blocked::WaitingForWork);
}

TEST(ThreadSerialQueue, TimerTicksOnTheQueueOnlyAfterResumeAndNeverAfterCancel) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("timer-test");
    const pid_t queueThread = workerOf(*queue);

    auto timer = queue->makeTimerSource();
    std::atomic<int> ticks{0};
    std::atomic<bool> offQueue{false};
    std::promise<void> third;
    timer->setEventHandler([&] {
        if (gettid() != queueThread)
            offQueue = true;
        if (++ticks == 3) {
            timer->cancel();
            third.set_value();
        }
    });
    timer->schedule(0.001, 0.001, 0.0005);
    // A timer not yet resumed gives the worker no deadline to wait for.
    EXPECT_TRUE(awaitBlocked(queueThread, Blocked::WaitingForWork)) << "armed before resume";
    EXPECT_EQ(ticks.load(), 0) << "fired before resume";

    timer->resume();
    ASSERT_EQ(third.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Cancelled: no deadline again, and nothing fires once the worker waits without one.
    EXPECT_TRUE(awaitBlocked(queueThread, Blocked::WaitingForWork)) << "still armed";
    drain(*queue);
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_FALSE(offQueue.load());
}

// Each task is posted while the worker is on its way to sleep or asleep, from threads that
// race each other; a wake-up lost in between would leave a task waiting forever.
TEST(ThreadSerialQueue, EveryTaskPostedFromOtherThreadsWakesTheWorker) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("handover");
    constexpr int kRounds = 2000;
    for (int round = 0; round < kRounds; ++round) {
        std::promise<void> ran[2];
        std::thread posters[2];
        for (int p = 0; p < 2; ++p)
            posters[p] = std::thread([&, p] { queue->async([&, p] { ran[p].set_value(); }); });
        for (auto& t : posters)
            t.join();
        for (auto& r : ran)
            ASSERT_EQ(r.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready)
                << "round " << round;
    }
}

// Waits until `done` holds, spinning; false when the limit passed first (a lost wake-up: the
// limit only ends a test that fails).
template <typename Done>
[[nodiscard]] bool spinUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The processors this thread may run on, for as long as this lives: one, or all it had.
// Threads started meanwhile (a queue's worker, posters) keep the same.
class OneProcessor {
  public:
    explicit OneProcessor(bool restrict) {
        sched_getaffinity(0, sizeof previous_, &previous_);
        if (!restrict)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &previous_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof previous_, &previous_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    cpu_set_t previous_;
};

// Tasks posted one at a time from other threads, each the moment the last one ran, so the
// posts land on every step of the worker's way back to its wait: holding its lock while it
// looks for work, letting it go with its ticket taken, falling asleep on its bell. A wake-up
// lost on any step leaves a task waiting for ever; each is awaited with a limit.
//  - On one processor, with many timers for the worker to look through under its lock: a
//    poster that arrives meanwhile blocks on the lock, and the worker's unlock hands the
//    processor to it before the worker gets to its wait.
//  - On all processors, a poster that spins and then waits a little longer each time before
//    it posts: its ring lands anywhere between the worker's last look and its sleep.
TEST(ThreadSerialQueue, EachTaskPostedAsTheWorkerGoesBackToSleepRuns) {
    const struct Case {
        const char* what;
        bool oneProcessor;
        int posters;
        int idleTimers;
        int tasksEach;
    } cases[] = {
        {"one processor, posters blocked on the lock", true, 2, 2000, 3000},
        {"all processors, posts swept across the way to sleep", false, 1, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneProcessor affinity(c.oneProcessor);
        ThreadQueueFactory factory;
        auto queue = factory.makeSerialQueue("handover");
        std::vector<std::unique_ptr<TimerSource>> idle;
        for (int t = 0; t < c.idleTimers; ++t)
            idle.push_back(queue->makeTimerSource());
        std::vector<std::atomic<int>> ran(static_cast<std::size_t>(c.posters));
        std::vector<int> lost(static_cast<std::size_t>(c.posters), 0);
        std::vector<std::thread> posters;
        for (int p = 0; p < c.posters; ++p)
            posters.emplace_back([&, p] {
                std::atomic<int>& mine = ran[static_cast<std::size_t>(p)];
                for (int i = 1; i <= c.tasksEach; ++i) {
                    Task task = [&mine, i] { mine.store(i); };
                    if (c.oneProcessor) {
                        // Blocks, so that the worker gets the one processor.
                        std::promise<void> done;
                        queue->async([&] {
                            task();
                            done.set_value();
                        });
                        if (done.get_future().wait_for(std::chrono::seconds(5)) !=
                            std::future_status::ready) {
                            lost[static_cast<std::size_t>(p)] = i;
                            return;
                        }
                        continue;
                    }
                    // A delay that grows by a few nanoseconds from task to task.
                    std::atomic<int> sink{0};
                    for (int spin = 0; spin < (i % 512) * 2; ++spin)
                        sink.store(spin, std::memory_order_relaxed);
                    queue->async(std::move(task));
                    if (!spinUntil([&] { return mine.load() == i; })) {
                        lost[static_cast<std::size_t>(p)] = i;
                        return;
                    }
                }
            });
        for (int p = 0; p < c.posters; ++p) {
            posters[static_cast<std::size_t>(p)].join();
            EXPECT_EQ(lost[static_cast<std::size_t>(p)], 0)
                << "this task of poster " << p << " never ran";
        }
    }
}

// A timer armed while the worker sleeps without a deadline must cut that sleep short.
TEST(ThreadSerialQueue, ATimerStartedOnAnIdleWorkerFires) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("idle-timer");
    const pid_t worker = workerOf(*queue);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(awaitBlocked(worker, Blocked::WaitingForWork)) << "timer " << i;
        auto timer = queue->makeTimerSource();
        std::promise<void> fired;
        std::atomic<bool> once{false};
        timer->setEventHandler([&] {
            if (!once.exchange(true))
                fired.set_value();
        });
        timer->schedule(0, 10, 0);
        timer->resume();
        ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "timer " << i;
        timer->cancel();
    }
}

// The kernel may delay each of the worker's wake-ups by its slack; with several timers the
// one that allows the least sets it, so none fires later than it allows.
TEST(ThreadSerialQueue, TimerLeewayBecomesTheWorkersTimerSlack) {
    const struct Case {
        const char* what;
        std::vector<double> leeways;
        unsigned long slackNs;
    } cases[] = {
        {"one timer", {0.3}, 300'000'000},
        {"the smallest of several", {0.3, 0.05, 0.2}, 50'000'000},
        {"zero is exact, not the default", {0.2, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadQueueFactory factory;
        auto queue = factory.makeSerialQueue("slack");
        const pid_t worker = workerOf(*queue);
        std::vector<std::unique_ptr<TimerSource>> timers;
        for (const double leeway : c.leeways) {
            timers.push_back(queue->makeTimerSource());
            timers.back()->setEventHandler([] {});
            timers.back()->schedule(10, 10, leeway);
            timers.back()->resume();
        }
        // The worker sets the slack before it waits for the earliest deadline; a wait that
        // began after the last timer was armed saw them all.
        ASSERT_TRUE(awaitBlocked(worker, Blocked::WaitingForATimer));
        unsigned long slack = 0;
        queue->async(
            [&] { slack = static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)); });
        drain(*queue);
        EXPECT_EQ(slack, c.slackNs);
    }
}

// A worker held up by a long task has missed several ticks of a periodic timer when it is
// free again; it fires once for all of them and then keeps the period, never a burst. The
// times are the worker's own: from the end of the stall, a tick one period later is the
// earliest a second one may come, however slow the machine.
TEST(ThreadSerialQueue, TicksMissedDuringAStallFireOnceNotInABurst) {
    using std::chrono::steady_clock;
    constexpr auto kPeriod = std::chrono::milliseconds(20);
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("stalled");
    auto timer = queue->makeTimerSource();
    std::mutex mutex;
    std::vector<steady_clock::time_point> ticks;
    std::condition_variable ticked;
    timer->setEventHandler([&] {
        std::lock_guard lock(mutex);
        ticks.push_back(steady_clock::now());
        ticked.notify_all();
    });
    steady_clock::time_point stallEnd;
    std::promise<void> armed;
    queue->async([&] {
        armed.get_future().wait();
        std::this_thread::sleep_for(10 * kPeriod);  // ten ticks come due meanwhile
        stallEnd = steady_clock::now();
    });
    const double period = std::chrono::duration<double>(kPeriod).count();
    timer->schedule(period, period, 0);
    timer->resume();
    armed.set_value();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ticked.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return ticks.size() >= 3; }));
    }
    timer->cancel();
    drain(*queue);
    std::lock_guard lock(mutex);
    EXPECT_GE(ticks.front(), stallEnd) << "a tick while the worker ran a task";
    const auto early = std::count_if(ticks.begin(), ticks.end(), [&](steady_clock::time_point t) {
        return t < stallEnd + kPeriod;
    });
    EXPECT_LE(early, 1) << "ticks within one period after the stall";
}

TEST(ThreadSerialQueue, DestroyingTheQueueStopsItsTimer) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("doomed");
    auto timer = queue->makeTimerSource();
    std::atomic<int> ticks{0};
    timer->setEventHandler([&] { ++ticks; });
    timer->schedule(0, 0.001, 0);
    timer->resume();
    while (ticks.load() == 0)
        std::this_thread::yield();
    queue.reset();
    const int atDestruction = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ticks.load(), atDestruction);
    timer->cancel();
}

TEST(GLibMainQueue, RunsAsyncInOrderAndDelayedByDeadlineOnTheLoopThread) {
    GMainContext* context = g_main_context_new();
    {
        GLibMainQueue main(context);
        ThreadQueueFactory factory;
        auto worker = factory.makeSerialQueue("poster");
        std::vector<std::string> order;
        std::atomic<bool> done{false};
        const pid_t loopThread = gettid();
        bool offLoop = false;
        auto note = [&](const char* what) {
            if (gettid() != loopThread)
                offLoop = true;
            order.push_back(what);
        };

        main.asyncAfter(0.03, [&] {
            note("later");
            done = true;
        });
        main.asyncAfter(0.01, [&] { note("sooner"); });
        auto cancelled = std::make_shared<WorkItem>([&] { note("cancelled"); });
        main.asyncAfter(0.005, cancelled);
        cancelled->cancel();
        worker->async([&] {
            main.async([&] { note("a"); });
            main.async([&] { note("b"); });
        });
        while (!done)
            g_main_context_iteration(context, TRUE);

        const std::vector<std::string> expected{"a", "b", "sooner", "later"};
        EXPECT_EQ(order, expected);
        EXPECT_FALSE(offLoop);
        // Nothing left: the queue's source must not make the loop spin.
        EXPECT_FALSE(g_main_context_iteration(context, FALSE));
    }
    g_main_context_unref(context);
}

// A task may run a nested loop (a modal dialog does). Tasks that come due meanwhile wait for
// it to end, as on a serial queue, without keeping the nested loop busy; then they run in
// order.
TEST(GLibMainQueue, ATaskRunningANestedLoopKeepsTheQueueSerial) {
    GMainContext* context = g_main_context_new();
    {
        GLibMainQueue main(context);
        std::vector<std::string> order;
        bool nestedIdle = false;
        main.async([&] {
            order.push_back("modal");
            main.async([&] { order.push_back("posted under it"); });
            main.asyncAfter(0.001, [&] { order.push_back("due under it"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (int i = 0; i < 3; ++i)
                g_main_context_iteration(context, FALSE);
            nestedIdle = !g_main_context_iteration(context, FALSE);
            order.push_back("modal ends");
        });
        main.async([&] { order.push_back("queued behind it"); });
        for (int i = 0; i < 2000 && order.size() < 5; ++i) {
            g_main_context_iteration(context, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<std::string> expected{"modal", "modal ends", "queued behind it",
                                                "posted under it", "due under it"};
        EXPECT_EQ(order, expected);
        EXPECT_TRUE(nestedIdle) << "the nested loop kept dispatching the waiting queue";
        EXPECT_FALSE(g_main_context_iteration(context, FALSE));
    }
    g_main_context_unref(context);
}

// Hand-overs from other threads race the loop taking the queued tasks; none may be left
// waiting for a wake-up that never comes (the loop would then sleep until the guard ends it).
TEST(GLibMainQueue, EveryHandOverFromOtherThreadsRuns) {
    constexpr int kPerThread = 20000;
    GMainContext* context = g_main_context_new();
    {
        GLibMainQueue main(context);
        int ran = 0;
        bool timedOut = false;
        SourcePtr guard(g_timeout_source_new_seconds(10));
        g_source_set_callback(
            guard.get(),
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(guard.get(), context);
        std::vector<std::thread> posters;
        for (int t = 0; t < 2; ++t)
            posters.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i) {
                    main.async([&] { ++ran; });
                    // Often an empty queue again: each post is then a wake-up of its own.
                    if (i % 2 == 0)
                        std::this_thread::yield();
                }
            });
        while (ran < 2 * kPerThread && !timedOut)
            g_main_context_iteration(context, TRUE);
        for (auto& p : posters)
            p.join();
        EXPECT_EQ(ran, 2 * kPerThread);
        g_source_destroy(guard.get());
        EXPECT_FALSE(g_main_context_iteration(context, FALSE));
    }
    g_main_context_unref(context);
}

// As above for the main queue: hand-overs from two threads, each posted the moment the loop
// ran that thread's last one, land while the loop takes its batch, drains its wake-up or
// goes back to poll. A lost wake-up leaves the loop asleep with a task queued.
TEST(GLibMainQueue, EachHandOverPostedAsTheLoopTakesItsBatchRuns) {
    constexpr int kTasks = 10000;
    GMainContext* context = g_main_context_new();
    {
        GLibMainQueue main(context);
        std::atomic<int> ran[2] = {0, 0};
        std::atomic<int> lost[2] = {0, 0};
        std::atomic<int> finished{0};
        std::thread posters[2];
        for (int p = 0; p < 2; ++p)
            posters[p] = std::thread([&, p] {
                for (int i = 1; i <= kTasks; ++i) {
                    main.async([&ran, p, i] { ran[p].store(i); });
                    if (!spinUntil([&] { return ran[p].load() == i; })) {
                        lost[p] = i;
                        break;
                    }
                }
                ++finished;
                g_main_context_wakeup(context);
            });
        while (finished < 2)
            g_main_context_iteration(context, TRUE);
        for (int p = 0; p < 2; ++p) {
            posters[p].join();
            EXPECT_EQ(lost[p].load(), 0) << "this hand-over of poster " << p << " never ran";
        }
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
    g_main_context_unref(context);
}

}  // namespace
}  // namespace lm
