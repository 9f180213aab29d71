#include <gtest/gtest.h>

#include "app/BenchMode.h"
#include "support/FakeEnvironment.h"
#include "support/SamplerFixture.h"

namespace lm {
namespace {

TEST(BenchMode, LineKeepsThePointAndThreeDecimals) {
    struct Case {
        double ms;
        const char* line;
    } cases[] = {
        {0.5, "sample(): 0.500 ms/op"},
        {0.0456, "sample(): 0.046 ms/op"},
        {12.3456, "sample(): 12.346 ms/op"},
        {0, "sample(): 0.000 ms/op"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(benchLine(c.ms), c.line);
}

TEST(BenchMode, MeanOverTheTimedCallsOnly) {
    test::SteppingClock clock;
    int calls = 0;
    // Warm-up calls are slow on purpose: they must not enter the mean.
    const double ms =
        meanSampleCostMilliseconds([&] { clock.advance(++calls <= 10 ? 1.0 : 0.00025); }, clock);
    EXPECT_EQ(calls, 210);
    EXPECT_NEAR(ms, 0.25, 1e-9);
}

TEST(BenchMode, PrintsOneLine) {
    test::SamplerFixture f;
    test::CapturingTextSink out;
    EXPECT_EQ(writeBench(f.make(), f.clock, out), 0);
    EXPECT_EQ(out.writes, std::vector<std::string>{"sample(): 0.000 ms/op\n"});
    EXPECT_EQ(f.counters.tickReads, 210);
}

TEST(BenchMode, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
    test::SamplerFixture f;
    test::FullTextSink out;
    EXPECT_EQ(writeBench(f.make(), f.clock, out), 1);
}

}  // namespace
}  // namespace lm
