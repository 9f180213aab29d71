#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::SamplerFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SystemSamplerFacts, FallBackWhenTheKernelCannotTell) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> installed;
        std::optional<std::string> brand;
        std::uint64_t expectedRamTotal;
        std::string expectedChip;
    } cases[] = {
        {"all known", 1000, std::string("Ryzen 7"), 1000, "Ryzen 7"},
        {"no installed memory", std::nullopt, std::string("X"), 0, "X"},
        {"no brand", 1000, std::nullopt, 1000, "Apple Silicon"},
        {"empty brand", 1000, std::string(""), 1000, ""},
        {"brand cut at NUL", 1000, std::string("M2\0junk", 7), 1000, "M2"},
        {"brand with a bad byte", 1000,
         std::string("A\xff"
                     "B"),
         1000, "A\uFFFDB"},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.counters.installedMemory = c.installed;
        f.counters.processorCountValue = 6;
        f.counters.brand = c.brand;
        SystemSampler& s = f.make();
        const Metrics m = s.sample();
        EXPECT_EQ(m.ramTotal, c.expectedRamTotal) << c.what;
        EXPECT_EQ(s.cpuCount(), 6) << c.what;
        EXPECT_EQ(s.chipName(), c.expectedChip) << c.what;
    }
}

TEST(SystemSamplerCpu, LoadFromTickDifferences) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* what;
        ProcessorTicks before, after;  // user, system, idle, nice
        double seconds;
        std::optional<double> load;
    } cases[] = {
        {"half busy", {100, 50, 800, 50}, {160, 70, 900, 70}, 1, 0.5},
        {"user wraps past 2^32", {kMax - 255, 0, 0, 0}, {256, 0, 512, 0}, 1, 0.5},
        {"every counter wraps", {kMax, kMax, kMax, kMax}, {0, 0, 2, 0}, 1, 0.5},
        {"all busy", {0, 0, 0, 0}, {10, 10, 0, 10}, 1, 1.0},
        {"all idle", {0, 0, 0, 0}, {0, 0, 100, 0}, 1, 0.0},
        {"no tick changed", {5, 5, 5, 5}, {5, 5, 5, 5}, 1, std::nullopt},
        {"just under five seconds", {0, 0, 0, 0}, {1, 0, 3, 0}, 4.999, 0.25},
        {"five seconds", {0, 0, 0, 0}, {1, 0, 3, 0}, 5.0, std::nullopt},
        {"clock went back far", {0, 0, 0, 0}, {1, 0, 3, 0}, -1e9, 0.25},
        {"interval not a number", {0, 0, 0, 0}, {1, 0, 3, 0}, kNaN, std::nullopt},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.counters.ticks = c.before;
        SystemSampler& s = f.make();
        EXPECT_FALSE(s.sample().cpu) << c.what << ": first sample has no baseline";
        f.counters.ticks = c.after;
        f.clock.advance(c.seconds);
        const std::optional<double> load = s.sample().cpu;
        ASSERT_EQ(load.has_value(), c.load.has_value()) << c.what;
        if (load) {
            EXPECT_DOUBLE_EQ(*load, *c.load) << c.what;
        }
    }
}

TEST(SystemSamplerCpu, StaleBaselineIsReplacedNotReused) {
    SamplerFixture f;
    f.counters.ticks = ProcessorTicks{0, 0, 0, 0};
    SystemSampler& s = f.make();
    s.sample();
    f.clock.advance(6);
    f.counters.ticks = ProcessorTicks{100, 0, 100, 0};
    EXPECT_FALSE(s.sample().cpu);
    f.clock.advance(1);
    f.counters.ticks = ProcessorTicks{101, 0, 103, 0};
    // Measured against the replaced baseline, not the first reading (which gives 0.5).
    EXPECT_DOUBLE_EQ(s.sample().cpu.value_or(-1), 0.25);
}

TEST(SystemSamplerCpu, FailedReadKeepsTheBaseline) {
    SamplerFixture f;
    f.counters.ticks = ProcessorTicks{0, 0, 0, 0};
    SystemSampler& s = f.make();
    s.sample();
    f.clock.advance(1);
    f.counters.ticks.reset();
    EXPECT_FALSE(s.sample().cpu);
    f.clock.advance(1);
    f.counters.ticks = ProcessorTicks{30, 0, 10, 0};
    EXPECT_DOUBLE_EQ(s.sample().cpu.value_or(-1), 0.75);
    // A failure more than 5 s after the baseline still leaves it in place to be judged stale.
    f.counters.ticks.reset();
    f.clock.advance(3);
    s.sample();
    f.clock.advance(3);
    f.counters.ticks = ProcessorTicks{40, 0, 10, 0};
    EXPECT_FALSE(s.sample().cpu);
}

TEST(SystemSamplerMemory, InUseAsTheKernelCountsItBesideInstalledReadOnce) {
    SamplerFixture f;
    f.counters.installedMemory = 51539607552ull;
    f.counters.memoryInUse = 6442450945ull;
    SystemSampler& s = f.make();
    f.counters.installedMemory = 1;  // read when the sampler is made, not at each sample
    EXPECT_EQ(s.sample(), (Metrics{std::nullopt, std::nullopt, 6442450945ull, 51539607552ull}));
    f.counters.memoryInUse.reset();
    EXPECT_EQ(s.sample().ramUsed, 0u) << "memory in use unreadable";
    f.counters.memoryInUse = 4096;
    EXPECT_EQ(s.sample().ramUsed, 4096u);
}

TEST(SystemSamplerSample, FirstSampleOfANewSampler) {
    SamplerFixture f;
    f.counters.memoryInUse = 8192;
    f.counters.links = {test::FakeKernelCounters::link("en0", true, 500, 600)};
    f.gpus.devices = {test::FakeGpuSource::device(20)};
    const Metrics m = f.make().sample();
    EXPECT_FALSE(m.cpu);
    EXPECT_DOUBLE_EQ(m.gpu.value_or(-1), 0.2);
    EXPECT_EQ(m.ramUsed, 8192u);
    EXPECT_EQ(m.ramTotal, 16ull << 30);
    EXPECT_EQ(m.down, 0);
    EXPECT_EQ(m.up, 0);
}

TEST(SystemSamplerSample, EveryReaderRunsWhenOthersFail) {
    SamplerFixture f;
    f.counters.ticks.reset();
    f.counters.memoryInUse.reset();
    f.counters.linksReadable = false;
    SystemSampler& s = f.make();
    const Metrics m = s.sample();
    EXPECT_EQ(f.counters.tickReads, 1);
    EXPECT_EQ(f.gpus.rescans, 1);
    EXPECT_EQ(m, (Metrics{std::nullopt, std::nullopt, 0, 16ull << 30, 0, 0}));
}

// Writes every call the sampler makes into one log, in the order they arrive.
struct CallLog {
    std::vector<std::string> calls;
};

struct LoggingCounters final : KernelCounters {
    CallLog& log;
    test::FakeKernelCounters inner;
    explicit LoggingCounters(CallLog& l) : log(l) {}
    std::optional<std::uint64_t> installedMemoryBytes() override {
        log.calls.push_back("installedMemory");
        return inner.installedMemoryBytes();
    }
    std::int64_t processorCount() override {
        log.calls.push_back("processorCount");
        return inner.processorCount();
    }
    std::optional<std::string> processorBrand() override {
        log.calls.push_back("brand");
        return inner.processorBrand();
    }
    std::optional<ProcessorTicks> processorTicks() override {
        log.calls.push_back("ticks");
        return inner.processorTicks();
    }
    std::optional<std::uint64_t> memoryInUseBytes() override {
        log.calls.push_back("memory");
        return inner.memoryInUseBytes();
    }
    std::optional<std::span<const NetworkLink>> networkLinks() override {
        log.calls.push_back("links");
        return inner.networkLinks();
    }
};

struct LoggingGpus final : GpuSource {
    CallLog& log;
    test::FakeGpuSource inner;
    explicit LoggingGpus(CallLog& l) : log(l) {}
    std::span<const GpuDevice> read() override {
        log.calls.push_back("gpus");
        return inner.read();
    }
    void rescan() override {
        log.calls.push_back("rescan");
        inner.rescan();
    }
};

TEST(SystemSamplerSample, FactsOnceThenTheFourReadersInOrder) {
    CallLog log;
    LoggingCounters counters(log);
    LoggingGpus gpus(log);
    gpus.inner.devices = {test::FakeGpuSource::device(1)};
    test::SteppingClock clock;
    test::FakeLog testLog;
    {
        SystemSampler s(counters, gpus, clock, testLog);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"installedMemory", "processorCount",
                                                       "brand"}));
        log.calls.clear();
        s.sample();
        s.sample();
        EXPECT_EQ(log.calls, (std::vector<std::string>{"ticks", "gpus", "memory", "links", "ticks",
                                                       "gpus", "memory", "links"}));
        log.calls.clear();
    }
    EXPECT_TRUE(log.calls.empty()) << "nothing is given back at the end";
}

}  // namespace
}  // namespace lm
