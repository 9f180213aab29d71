#include <gtest/gtest.h>

#include <limits>

#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::FakeAcceleratorRegistry;
using test::SamplerFixture;

TEST(SystemSamplerGpu, UtilizationEntryBecomesAClampedFraction) {
    struct Case {
        const char* what;
        std::optional<PerformanceStatistics> stats;
        std::optional<double> gpu;
    } cases[] = {
        {"integer", FakeAcceleratorRegistry::utilization(std::int64_t{45}), 0.45},
        {"floating, not rounded", FakeAcceleratorRegistry::utilization(37.5), 0.375},
        {"above 100", FakeAcceleratorRegistry::utilization(std::int64_t{150}), 1.0},
        {"negative", FakeAcceleratorRegistry::utilization(-5.0), 0.0},
        {"not a number",
         FakeAcceleratorRegistry::utilization(std::numeric_limits<double>::quiet_NaN()), 0.0},
        {"text", FakeAcceleratorRegistry::utilization(std::string("45")), std::nullopt},
        {"entry missing", PerformanceStatistics{{"Renderer Utilization %", std::int64_t{45}}},
         std::nullopt},
        {"no statistics", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.registry.lookupResults = {1};
        f.registry.statistics[1] = c.stats;
        const std::optional<double> gpu = f.make().sample().gpu;
        ASSERT_EQ(gpu.has_value(), c.gpu.has_value()) << c.what;
        if (gpu) {
            EXPECT_DOUBLE_EQ(*gpu, *c.gpu) << c.what;
        }
    }
}

TEST(SystemSamplerGpu, GivesUpAfterThreeFailuresUntilReset) {
    SamplerFixture f;  // no accelerator at all
    SystemSampler& s = f.make();
    EXPECT_EQ(f.registry.lookups, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.registry.lookups, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.registry.lookups, 4) << "given up: the registry is not touched";
    EXPECT_EQ(f.registry.statisticsReads, 0);

    s.resetGpuFailures();
    for (int i = 0; i < 4; ++i)
        s.sample();
    EXPECT_EQ(f.registry.lookups, 7) << "three more tries after the reset, then quiet again";
}

// Giving up is said once, not once per quiet sample after it, nor again at each fresh chance
// (every opening of the HUD gives one); only a reader that has read a value in between says
// it again.
TEST(SystemSamplerGpu, GivingUpIsOneDebugLineOnce) {
    SamplerFixture f;  // no accelerator at all
    SystemSampler& s = f.make();
    for (int i = 0; i < 2; ++i)
        s.sample();
    EXPECT_TRUE(f.log.lines.empty()) << "two failures in a row are not yet giving up";
    for (int i = 0; i < 4; ++i)
        s.sample();
    ASSERT_EQ(f.log.lines.size(), 1u);
    EXPECT_EQ(f.log.lines[0],
              "GPU reader gave up: no graphics processor reported its load 3 times in a row");

    for (int opening = 0; opening < 3; ++opening) {
        s.resetGpuFailures();
        for (int i = 0; i < 4; ++i)
            s.sample();
    }
    EXPECT_EQ(f.registry.lookups, 13) << "each fresh chance was taken";
    EXPECT_EQ(f.log.lines.size(), 1u) << "giving up again said again";

    f.registry.lookupResults = {5};
    f.registry.statistics[5] = FakeAcceleratorRegistry::utilization(std::int64_t{10});
    s.resetGpuFailures();
    EXPECT_TRUE(s.sample().gpu);
    f.registry.statistics.clear();
    for (int i = 0; i < 4; ++i)
        s.sample();
    EXPECT_EQ(f.log.lines.size(), 2u) << "giving up after a value was read";
}

TEST(SystemSamplerGpu, StaleHandleIsReplacedWithinTheSameCall) {
    SamplerFixture f;
    f.registry.lookupResults = {1, 2};
    f.registry.statistics[2] = FakeAcceleratorRegistry::utilization(std::int64_t{30});
    SystemSampler& s = f.make();
    EXPECT_DOUBLE_EQ(s.sample().gpu.value_or(-1), 0.3);
    EXPECT_EQ(f.registry.released.count(1), 1u);
    EXPECT_EQ(f.registry.lookups, 2);
    EXPECT_EQ(f.registry.statisticsReads, 2);

    // The count is 0 again: three fresh failures are needed before giving up.
    f.registry.statistics.clear();
    for (int i = 0; i < 3; ++i)
        s.sample();
    const int before = f.registry.lookups;
    s.sample();
    EXPECT_EQ(f.registry.lookups, before);
    s.sample();
    EXPECT_EQ(f.registry.released.count(2), 1u) << "the stale handle was given back";
}

TEST(SystemSamplerGpu, SuccessResetsTheFailureCount) {
    SamplerFixture f;
    SystemSampler& s = f.make();
    s.sample();
    s.sample();  // two failures
    f.registry.lookupResults = {5};
    f.registry.statistics[5] = FakeAcceleratorRegistry::utilization(std::int64_t{10});
    EXPECT_TRUE(s.sample().gpu);
    f.registry.statistics.clear();
    // Each failing call re-reads, releases and looks up again (nothing is found).
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    const int lookups = f.registry.lookups;
    EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.registry.lookups, lookups);
}

TEST(SystemSamplerGpu, HandleIsKeptBetweenCallsAndReleasedAtTheEnd) {
    SamplerFixture f;
    f.registry.lookupResults = {9};
    f.registry.statistics[9] = FakeAcceleratorRegistry::utilization(std::int64_t{50});
    f.make();
    for (int i = 0; i < 5; ++i)
        f.sampler->sample();
    EXPECT_EQ(f.registry.lookups, 1);
    EXPECT_EQ(f.registry.statisticsReads, 5);
    EXPECT_TRUE(f.registry.released.empty());
    f.sampler.reset();
    EXPECT_EQ(f.registry.released.count(9), 1u);
}

}  // namespace
}  // namespace lm
