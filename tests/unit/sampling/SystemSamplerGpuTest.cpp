#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::FakeGpuSource;
using test::SamplerFixture;

TEST(SystemSamplerGpu, FirstDeviceWithALoadAsAClampedFraction) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<GpuDevice> devices;
        std::optional<double> gpu;
    } cases[] = {
        {"whole percent", {FakeGpuSource::device(45)}, 0.45},
        {"not rounded", {FakeGpuSource::device(37.5)}, 0.375},
        {"above 100", {FakeGpuSource::device(150)}, 1.0},
        {"negative", {FakeGpuSource::device(-5)}, 0.0},
        {"not a number", {FakeGpuSource::device(kNaN)}, 0.0},
        {"the first of two", {FakeGpuSource::device(10), FakeGpuSource::device(90)}, 0.1},
        {"a device without a load is passed over",
         {FakeGpuSource::device(std::nullopt), FakeGpuSource::device(30),
          FakeGpuSource::device(60)},
         0.3},
        {"no device has a load", {FakeGpuSource::device(std::nullopt)}, std::nullopt},
        {"no devices", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.gpus.devices = c.devices;
        const std::optional<double> gpu = f.make().sample().gpu;
        ASSERT_EQ(gpu.has_value(), c.gpu.has_value()) << c.what;
        if (gpu) {
            EXPECT_DOUBLE_EQ(*gpu, *c.gpu) << c.what;
        }
    }
}

TEST(SystemSamplerGpu, GivesUpAfterThreeFailuresUntilReset) {
    SamplerFixture f;  // no graphics device at all
    SystemSampler& s = f.make();
    EXPECT_EQ(f.gpus.reads, 0) << "nothing is read before the first sample";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.gpus.rescans, 3);
    EXPECT_EQ(f.gpus.reads, 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.gpus.rescans, 3) << "given up: the devices are not touched";
    EXPECT_EQ(f.gpus.reads, 6);

    s.resetGpuFailures();
    for (int i = 0; i < 4; ++i)
        s.sample();
    EXPECT_EQ(f.gpus.rescans, 6) << "three more tries after the reset, then quiet again";
}

// Giving up is said once, not once per quiet sample after it, nor again at each fresh chance
// (every opening of the HUD gives one); only a reader that has read a value in between says
// it again.
TEST(SystemSamplerGpu, GivingUpIsOneDebugLineOnce) {
    SamplerFixture f;  // no graphics device at all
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
    EXPECT_EQ(f.gpus.rescans, 12) << "each fresh chance was taken";
    EXPECT_EQ(f.log.lines.size(), 1u) << "giving up again said again";

    f.gpus.devices = {FakeGpuSource::device(10)};
    s.resetGpuFailures();
    EXPECT_TRUE(s.sample().gpu);
    f.gpus.devices.clear();
    for (int i = 0; i < 4; ++i)
        s.sample();
    EXPECT_EQ(f.log.lines.size(), 2u) << "giving up after a value was read";
}

TEST(SystemSamplerGpu, DevicesAreLookedForAgainWithinTheSameCall) {
    SamplerFixture f;
    f.gpus.devices = {FakeGpuSource::device(std::nullopt)};  // gone stale
    f.gpus.afterRescan = {{FakeGpuSource::device(30)}};
    SystemSampler& s = f.make();
    EXPECT_DOUBLE_EQ(s.sample().gpu.value_or(-1), 0.3);
    EXPECT_EQ(f.gpus.rescans, 1);
    EXPECT_EQ(f.gpus.reads, 2);

    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(s.sample().gpu.value_or(-1), 0.3);
    EXPECT_EQ(f.gpus.rescans, 1) << "devices that answer are not looked for again";
    EXPECT_EQ(f.gpus.reads, 7);
}

TEST(SystemSamplerGpu, SuccessResetsTheFailureCount) {
    SamplerFixture f;
    SystemSampler& s = f.make();
    s.sample();
    s.sample();  // two failures
    f.gpus.devices = {FakeGpuSource::device(10)};
    EXPECT_TRUE(s.sample().gpu);
    f.gpus.devices.clear();
    // Each failing call reads, looks again and reads once more (nothing is found).
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.sample().gpu);
    const int rescans = f.gpus.rescans;
    EXPECT_FALSE(s.sample().gpu);
    EXPECT_EQ(f.gpus.rescans, rescans);
}

}  // namespace
}  // namespace lm
