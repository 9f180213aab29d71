#include <gtest/gtest.h>

#include "app/OwnUsage.h"
#include "platform/ProcessUsage.h"

namespace lm {
namespace {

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
    const OwnUsage u = ownUsage();
    EXPECT_GT(u.footprintBytes, 0u);
    EXPECT_GE(u.cpuSeconds, 0);
}

}  // namespace
}  // namespace lm
