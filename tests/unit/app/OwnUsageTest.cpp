/*
 * Checks the figures for the program's own memory and processor time. A fake source with settable
 * readings covers the arithmetic and missing values, while the system's source is asked about the
 * running test process, including work done on another thread.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <thread>

#include "app/OwnUsage.h"
#include "platform/ProcessUsage.h"

namespace lm {
namespace {

// An empty optional plays a reading that failed; both start out that way.
struct FakeUsage final : ProcessUsage {
    std::optional<std::uint64_t> footprint;
    std::optional<ProcessorTimes> times;
    std::optional<std::uint64_t> footprintBytes() override { return footprint; }
    std::optional<ProcessorTimes> processorTimes() override { return times; }
};

TEST(OwnUsage, ReadsAreIndependent) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> footprint;
        std::optional<ProcessorTimes> times;
        std::uint64_t footprintBytes;
        double cpuSeconds;
    } cases[] = {
        {"both", 5u << 20, ProcessorTimes{1, 250000, 2, 500000}, 5u << 20, 3.75},
        {"microseconds carry past a second", 1, ProcessorTimes{0, 700000, 0, 600000}, 1, 1.3},
        {"time unreadable", 7u << 20, std::nullopt, 7u << 20, 0},
        {"footprint unreadable", std::nullopt, ProcessorTimes{4, 0, 0, 0}, 0, 4},
        {"neither", std::nullopt, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        FakeUsage usage;
        usage.footprint = c.footprint;
        usage.times = c.times;
        const OwnUsage u = ownUsage(usage);
        EXPECT_EQ(u.footprintBytes, c.footprintBytes) << c.what;
        EXPECT_DOUBLE_EQ(u.cpuSeconds, c.cpuSeconds) << c.what;
    }
}

TEST(OwnUsage, ThisProcess) {
    const OwnUsage u = ownUsage(systemProcessUsage());
    EXPECT_GT(u.footprintBytes, 0u);
    EXPECT_GE(u.cpuSeconds, 0);
}

// Processor time the calling thread alone has used.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST(OwnUsage, CountsTheWorkOfOtherThreads) {
    // The sampler runs on a thread of its own; a figure of the calling thread alone would
    // leave its work out of the self-test's report.
    const double before = ownUsage(systemProcessUsage()).cpuSeconds;
    std::thread worker([] {
        const double start = threadCpuSeconds();
        // Spins on the thread's own processor time, not on elapsed time, so a busy machine cannot
        // cut the work short.
        while (threadCpuSeconds() - start < 0.3) {
        }
    });
    worker.join();
    // The limit is below the 0.3 seconds worked, leaving room for coarser accounting of the
    // process's time.
    EXPECT_GE(ownUsage(systemProcessUsage()).cpuSeconds - before, 0.25);
}

}  // namespace
}  // namespace lm
