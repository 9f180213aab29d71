#include <gtest/gtest.h>

#include "sampling/SystemSampler.h"
#include "support/FakeDetailCounters.h"
#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::FakeDetailCounters;
using test::FakeKernelCounters;
using test::SamplerFixture;

struct Fixture : SamplerFixture {
    FakeDetailCounters details;
    SystemSampler& makeWithDetails() {
        SystemSampler& s = make();
        s.useDetailCounters(details);
        return s;
    }
};

TEST(DetailSampler, PerCoreLoadsFromTwoReadings) {
    Fixture f;
    f.details.cores = std::vector<CoreTicks>{{0, 100, 100}, {1, 0, 0}, {3, 50, 50}};
    SystemSampler& s = f.makeWithDetails();
    s.showDetails(true);
    Metrics m = s.sample();
    ASSERT_TRUE(m.details);
    EXPECT_TRUE(m.details->coreLoads.empty());  // one reading is no load yet

    f.clock.advance(1);
    f.details.cores = std::vector<CoreTicks>{{0, 175, 125}, {1, 0, 100}, {3, 50, 50}};
    m = s.sample();
    ASSERT_TRUE(m.details);
    EXPECT_EQ(m.details->coreLoads, (std::vector<double>{0.75, 0.0, 0.0}));

    // A processor taken offline: the lines no longer match, so a new baseline and no loads.
    f.clock.advance(1);
    f.details.cores = std::vector<CoreTicks>{{0, 200, 200}, {3, 60, 60}};
    EXPECT_TRUE(s.sample().details->coreLoads.empty());
    f.clock.advance(1);
    f.details.cores = std::vector<CoreTicks>{{0, 300, 200}, {3, 60, 160}};
    EXPECT_EQ(s.sample().details->coreLoads, (std::vector<double>{1.0, 0.0}));

    // A baseline from before a long pause describes another period.
    f.clock.advance(60);
    f.details.cores = std::vector<CoreTicks>{{0, 400, 200}, {3, 60, 260}};
    EXPECT_TRUE(s.sample().details->coreLoads.empty());
}

// Hidden details cost nothing: no detail file is read, and the sample carries none.
TEST(DetailSampler, NothingIsReadWhileTheDetailsAreNotShown) {
    Fixture f;
    SystemSampler& s = f.makeWithDetails();
    EXPECT_FALSE(s.sample().details);
    s.showDetails(true);
    EXPECT_TRUE(s.sample().details);
    EXPECT_GT(f.details.reads, 0);
    s.showDetails(false);
    const int reads = f.details.reads;
    EXPECT_FALSE(s.sample().details);
    EXPECT_FALSE(s.sample().details);
    EXPECT_EQ(f.details.reads, reads);
}

TEST(DetailSampler, CriticalMarks) {
    struct Case {
        const char* what;
        double celsius;
        double critical;
        double pressure;
        bool hot;
        bool pressed;
    } cases[] = {
        {"cool and calm", 60, 95, 0, false, false},
        {"at the sensor's own mark", 85, 85, 9.99, true, false},
        {"below a high mark", 99, 105, 10, false, true},
        {"past the default", 96, 95, 50, true, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.details.cpuTemperature = Temperature{c.celsius, c.critical};
        f.details.pressure = c.pressure;
        f.details.cards = {GraphicsCardState{"amdgpu", false, Temperature{c.celsius, c.critical},
                                             std::nullopt, std::nullopt}};
        SystemSampler& s = f.makeWithDetails();
        s.showDetails(true);
        const Details d = *s.sample().details;
        EXPECT_EQ(d.cpuTemperature, (Marked<double>{c.celsius, c.hot})) << c.what;
        EXPECT_EQ(d.gpus.at(0).temperature, (Marked<double>{c.celsius, c.hot})) << c.what;
        EXPECT_EQ(d.memoryPressure, (Marked<double>{c.pressure, c.pressed})) << c.what;
    }
}

TEST(DetailSampler, EveryGpuAndTheMainOne) {
    Fixture f;
    f.details.cards = {
        GraphicsCardState{"amdgpu", true, std::nullopt, std::nullopt, std::nullopt},
        GraphicsCardState{"i915", false, std::nullopt, std::nullopt, std::nullopt},
        GraphicsCardState{"NVIDIA RTX", false, Temperature{50, 93}, 3ull << 30, 12ull << 30},
    };
    SystemSampler& s = f.makeWithDetails();
    s.showDetails(true);
    const Details d = *s.sample().details;
    ASSERT_EQ(d.gpus.size(), 3u);
    EXPECT_TRUE(d.gpus[0].asleep);
    EXPECT_EQ(d.gpus[2].name, "NVIDIA RTX");
    EXPECT_EQ(d.gpus[2].memoryUsed, 3ull << 30);
    EXPECT_EQ(d.gpus[2].memoryInstalled, 12ull << 30);
    EXPECT_EQ(d.mainGpu, 1u);  // without loads: the first awake device, never a sleeping one

    f.details.cards = {GraphicsCardState{"amdgpu", true, std::nullopt, std::nullopt, std::nullopt}};
    EXPECT_FALSE(s.sample().details->mainGpu);
}

// The band's network line: the link that carried the most traffic in the last second, and
// the bytes over every counted link since the details were shown.
TEST(DetailSampler, TheBusiestLinkAndTheBytesSinceShown) {
    Fixture f;
    f.counters.links = {FakeKernelCounters::link("eth0", true, 1000, 100),
                        FakeKernelCounters::link("wlan0", true, 5000, 500),
                        FakeKernelCounters::link("lo", true, 0, 0),
                        FakeKernelCounters::link("eth1", false, 0, 0)};
    SystemSampler& s = f.makeWithDetails();
    s.sample();  // before the details are shown: not counted
    f.counters.links[0].receivedBytes += 7;
    s.showDetails(true);
    Details d = *s.sample().details;
    EXPECT_EQ(d.link, "");  // one reading: no traffic measured yet
    EXPECT_EQ(d.receivedSinceMark, 0u);

    auto step = [&](std::uint64_t eth0, std::uint64_t wlan0, std::uint64_t lo, std::uint64_t eth1) {
        f.clock.advance(1);
        f.counters.links[0].receivedBytes += eth0;
        f.counters.links[1].sentBytes += wlan0;
        f.counters.links[2].receivedBytes += lo;
        f.counters.links[3].receivedBytes += eth1;
        return *s.sample().details;
    };
    d = step(300, 200, 1000000, 1000000);  // loopback and a link that is down never count
    EXPECT_EQ(d.link, "eth0");
    EXPECT_EQ(d.receivedSinceMark, 300u);
    EXPECT_EQ(d.sentSinceMark, 200u);
    d = step(100, 400, 0, 0);
    EXPECT_EQ(d.link, "wlan0");
    EXPECT_EQ(d.receivedSinceMark, 400u);
    EXPECT_EQ(d.sentSinceMark, 600u);
    d = step(0, 0, 0, 0);  // a quiet second keeps the last busy link
    EXPECT_EQ(d.link, "wlan0");

    // Shown again: the count starts anew.
    s.showDetails(false);
    s.showDetails(true);
    d = step(50, 0, 0, 0);
    EXPECT_EQ(d.receivedSinceMark, 0u);
    d = step(50, 0, 0, 0);
    EXPECT_EQ(d.receivedSinceMark, 50u);
    EXPECT_EQ(d.link, "eth0");
}

}  // namespace
}  // namespace lm
