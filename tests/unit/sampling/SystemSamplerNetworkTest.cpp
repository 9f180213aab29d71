#include <gtest/gtest.h>

#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::FakeKernelCounters;
using test::SamplerFixture;

struct Rates {
    double down, up;
};

Rates rates(SystemSampler& s) {
    const Metrics m = s.sample();
    return {m.down, m.up};
}

TEST(SystemSamplerNetwork, RatesOverTheInterval) {
    struct Case {
        const char* what;
        double seconds;
        std::uint64_t inBefore, outBefore, inAfter, outAfter;
        double down, up;
    } cases[] = {
        {"one second", 1.0, 0, 0, 1000000, 2000, 1000000, 2000},
        {"two seconds", 2.0, 100, 100, 1100, 500, 500, 200},
        {"just over 0.05 s", 0.0625, 0, 0, 64, 0, 1024, 0},
        {"0.05 s", 0.05, 0, 0, 64, 64, 0, 0},
        {"no time at all", 0, 0, 0, 64, 64, 0, 0},
        {"just under 10 s", 9.5, 0, 0, 95, 19, 10, 2},
        {"10 s", 10, 0, 0, 100, 100, 0, 0},
        {"clock went back", -1, 0, 0, 100, 100, 0, 0},
        {"received fell, sent grew", 1, 5000, 100, 4000, 300, 0, 200},
        {"sent fell, received grew", 1, 100, 5000, 300, 4000, 200, 0},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.clock.set(0);  // so that the boundary intervals are exact
        f.counters.links = {FakeKernelCounters::link("en0", true, c.inBefore, c.outBefore)};
        SystemSampler& s = f.make();
        const Rates first = rates(s);
        EXPECT_EQ(first.down, 0) << c.what;
        EXPECT_EQ(first.up, 0) << c.what;
        f.clock.advance(c.seconds);
        f.counters.links = {FakeKernelCounters::link("en0", true, c.inAfter, c.outAfter)};
        const Rates r = rates(s);
        EXPECT_DOUBLE_EQ(r.down, c.down) << c.what;
        EXPECT_DOUBLE_EQ(r.up, c.up) << c.what;
    }
}

TEST(SystemSamplerNetwork, OutOfRangeIntervalStartsANewBaseline) {
    for (double gap : {0.01, 12.0}) {
        SamplerFixture f;
        f.counters.links = {FakeKernelCounters::link("en0", true, 0, 0)};
        SystemSampler& s = f.make();
        rates(s);
        f.clock.advance(gap);
        f.counters.links = {FakeKernelCounters::link("en0", true, 1000, 1000)};
        EXPECT_EQ(rates(s).down, 0) << gap;
        f.clock.advance(1);
        f.counters.links = {FakeKernelCounters::link("en0", true, 1500, 1000)};
        EXPECT_DOUBLE_EQ(rates(s).down, 500) << gap;
    }
}

TEST(SystemSamplerNetwork, FailedListingKeepsTheBaseline) {
    SamplerFixture f;
    f.counters.links = {FakeKernelCounters::link("en0", true, 0, 0)};
    SystemSampler& s = f.make();
    rates(s);
    f.clock.advance(1);
    f.counters.linksReadable = false;
    const Rates failed = rates(s);
    EXPECT_EQ(failed.down, 0);
    EXPECT_EQ(failed.up, 0);
    f.clock.advance(1);
    f.counters.linksReadable = true;
    f.counters.links = {FakeKernelCounters::link("en0", true, 4000, 2000)};
    const Rates r = rates(s);
    EXPECT_DOUBLE_EQ(r.down, 2000);  // over the two seconds since the last good reading
    EXPECT_DOUBLE_EQ(r.up, 1000);
}

TEST(SystemSamplerNetwork, CountsOnlyUpLinksOutsideTheIgnoredPrefixes) {
    struct Case {
        const char* name;
        bool up;
        bool counted;
    } cases[] = {
        {"en0", true, true},       {"en0", false, false},    {"eth0", true, true},
        {"wlp3s0", true, true},    {"lo0", true, false},     {"lo", true, false},
        {"utun3", true, false},    {"awdl0", true, false},   {"llw0", true, false},
        {"ap1", true, false},      {"apple0", true, false},  {"nan0", true, false},
        {"gif0", true, false},     {"stf0", true, false},    {"bridge0", true, false},
        {"p2p0", true, false},     {"vmenet0", true, false}, {"ipsec0", true, false},
        {"enp0s31f6", true, true}, {"l", true, true},
    };
    for (const Case& c : cases) {
        SamplerFixture f;
        f.counters.links = {FakeKernelCounters::link(c.name, c.up, 0, 0)};
        SystemSampler& s = f.make();
        rates(s);
        f.clock.advance(1);
        f.counters.links = {FakeKernelCounters::link(c.name, c.up, 100, 100)};
        EXPECT_EQ(rates(s).down, c.counted ? 100 : 0) << c.name << (c.up ? " up" : " down");
    }
}

TEST(SystemSamplerNetwork, TotalsAreComparedNotLinks) {
    SamplerFixture f;
    f.counters.links = {FakeKernelCounters::link("en0", true, 1000, 0),
                        FakeKernelCounters::link("en1", false, 5000, 0)};
    SystemSampler& s = f.make();
    rates(s);
    f.clock.advance(1);
    // en1 comes up: its whole counter lands in this sample.
    f.counters.links = {FakeKernelCounters::link("en0", true, 1100, 0),
                        FakeKernelCounters::link("en1", true, 5000, 0)};
    EXPECT_DOUBLE_EQ(rates(s).down, 5100);
    f.clock.advance(1);
    // en1 goes away: the total falls, so nothing is received for one sample
    f.counters.links = {FakeKernelCounters::link("en0", true, 1200, 0)};
    EXPECT_EQ(rates(s).down, 0);
    f.clock.advance(1);
    f.counters.links = {FakeKernelCounters::link("en0", true, 1300, 0)};
    EXPECT_DOUBLE_EQ(rates(s).down, 100);
}

}  // namespace
}  // namespace lm
