#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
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

    // An idle worker must not wake up on its own. First let it reach its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string before = taskStatusField(worker, "voluntary_ctxt_switches");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taskStatusField(worker, "voluntary_ctxt_switches"), before);
}

TEST(ThreadSerialQueue, TimerTicksOnTheQueueOnlyAfterResumeAndNeverAfterCancel) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("timer-test");
    pid_t queueThread = 0;
    queue->async([&] { queueThread = gettid(); });
    drain(*queue);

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
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), 0) << "fired before resume";

    timer->resume();
    ASSERT_EQ(third.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// A timer armed while the worker sleeps without a deadline must cut that sleep short.
TEST(ThreadSerialQueue, ATimerStartedOnAnIdleWorkerFires) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("idle-timer");
    drain(*queue);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the worker sleeps again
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

TEST(ThreadSerialQueue, TimerLeewayBecomesTheWorkersTimerSlack) {
    ThreadQueueFactory factory;
    auto queue = factory.makeSerialQueue("slack");
    auto timer = queue->makeTimerSource();
    std::promise<pid_t> firstTick;
    std::atomic<bool> ticked{false};
    timer->setEventHandler([&] {
        if (!ticked.exchange(true))
            firstTick.set_value(gettid());
    });
    timer->schedule(0, 10, 0.3);
    timer->resume();
    const pid_t worker = firstTick.get_future().get();

    auto slack = [&] {
        std::ifstream in("/proc/" + std::to_string(worker) + "/timerslack_ns");
        long long value = -1;
        in >> value;
        return value;
    };
    // The worker applies the slack before it waits for the next tick.
    for (int i = 0; i < 1000 && slack() != 300'000'000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(slack(), 300'000'000);
    timer->cancel();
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

}  // namespace
}  // namespace lm
