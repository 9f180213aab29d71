#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/SelfTest.h"
#include "support/FakeDispatch.h"

namespace lm {
namespace {

// A process whose processor time grows by `cpuPerSecond` of virtual time.
struct SelfTestRun {
    // Notes each write with the virtual time; a write is one whole line.
    struct Lines final : TextSink {
        SelfTestRun& run;
        explicit Lines(SelfTestRun& r) : run(r) {}
        bool write(std::string_view bytes) override {
            EXPECT_TRUE(bytes.ends_with('\n')) << bytes;
            bytes.remove_suffix(bytes.ends_with('\n') ? 1 : 0);
            EXPECT_EQ(bytes.find('\n'), std::string_view::npos) << bytes;
            run.lines.push_back({run.dispatch.now(), std::string(bytes)});
            return true;
        }
    };

    test::FakeDispatch dispatch{100};
    std::vector<std::pair<double, std::string>> lines;  // (virtual time, line)
    Lines output{*this};
    std::vector<std::pair<double, int>> exits;
    std::uint64_t footprint = 3 * 1048576 + 524288;  // 3.5 MB
    double cpuPerSecond = 0.0005;

    void start(double seconds) {
        runSelfTest(seconds,
                    SelfTestContext{
                        dispatch.mainQueue(),
                        dispatch.clock(),
                        [this] {
                            return OwnUsage{footprint, 2.0 + (dispatch.now() - 100) * cpuPerSecond};
                        },
                        output,
                        [this](int status) {
                            exits.push_back({dispatch.now(), status});
                        },
                    });
    }
};

TEST(SelfTest, ReportsAtEveryFiveSecondsBelowTheRunLengthThenEnds) {
    struct Case {
        double seconds;
        std::vector<double> reportTimes;  // relative to the start; the last is the final one
    };
    const Case cases[] = {
        {5, {5}}, {5.5, {5, 5.5}}, {10, {5, 10}}, {12, {5, 10, 12}}, {3, {3}}, {0, {0}}, {-2, {0}},
    };
    for (const Case& c : cases) {
        SelfTestRun run;
        run.start(c.seconds);
        run.dispatch.advance(30);
        ASSERT_EQ(run.lines.size(), c.reportTimes.size()) << c.seconds;
        for (std::size_t i = 0; i < c.reportTimes.size(); ++i) {
            EXPECT_DOUBLE_EQ(run.lines[i].first - 100, c.reportTimes[i]) << c.seconds;
            bool final = i + 1 == c.reportTimes.size();
            EXPECT_EQ(run.lines[i].second.rfind(final ? "footprint=" : "  t=", 0), 0u)
                << c.seconds << ": " << run.lines[i].second;
        }
        ASSERT_EQ(run.exits.size(), 1u) << c.seconds;
        EXPECT_EQ(run.exits[0].second, 0);
        EXPECT_DOUBLE_EQ(run.exits[0].first, run.lines.back().first);
    }
}

// Any finite number is a valid run length; a very long one must not queue a report for
// every five seconds of it up front (1e12 s would be 2e11 reports, and beyond an int's range).
TEST(SelfTest, VeryLongRunsKeepFewReportsPendingAndStayOnTheFiveSecondGrid) {
    for (double seconds : {1e6, 1e12, 1e300}) {
        SelfTestRun run;
        run.start(seconds);
        EXPECT_LE(run.dispatch.pendingMainTaskCount(), 2u) << seconds;
        run.dispatch.advance(17);
        ASSERT_EQ(run.lines.size(), 3u) << seconds;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(run.lines[i].first - 100, 5.0 * double(i + 1)) << seconds;
        EXPECT_EQ(run.lines[2].second, "  t=15s  footprint=  3.5 MB  cpu=0.050%");
        EXPECT_LE(run.dispatch.pendingMainTaskCount(), 2u) << seconds;
        EXPECT_TRUE(run.exits.empty()) << seconds;
    }
}

TEST(SelfTest, LinesCarryFootprintInMebibytesAndShareOfOneCore) {
    SelfTestRun run;
    run.start(12);
    run.dispatch.advance(12);
    ASSERT_EQ(run.lines.size(), 3u);
    // 0.0005 s of processor time per second = 0.050 % of one core.
    EXPECT_EQ(run.lines[0].second, "  t= 5s  footprint=  3.5 MB  cpu=0.050%");
    EXPECT_EQ(run.lines[1].second, "  t=10s  footprint=  3.5 MB  cpu=0.050%");
    EXPECT_EQ(run.lines[2].second, "footprint=3.5 MB  cpu=0.050% eines Kerns  wand=12.0 s");
}

TEST(SelfTest, LineFormatsFollowPrintfWidthsWithAPointInAnyLocale) {
    // GTK switches the process to the user's locale; the lines must still use a point.
    // Without a comma locale this test would pass whatever the formatter does.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "de_DE.UTF-8 is not installed; scripts/install-deps generates it";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(selfTestIntermediateLine(4.6, 12.34, 1.23456),
              "  t= 5s  footprint= 12.3 MB  cpu=1.235%");
    EXPECT_EQ(selfTestIntermediateLine(105, 1234.56, 12.5),
              "  t=105s  footprint=1234.6 MB  cpu=12.500%");
    EXPECT_EQ(selfTestIntermediateLine(0.4, 0, 0), "  t= 0s  footprint=  0.0 MB  cpu=0.000%");
    EXPECT_EQ(selfTestFinalLine(7.96, 0.0449, 20.04),
              "footprint=8.0 MB  cpu=0.045% eines Kerns  wand=20.0 s");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SelfTest, RunLengthMustBeOneFiniteNumber) {
    struct Case {
        std::optional<std::string> value;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"12", 12.0},
        {"2.5", 2.5},
        {"1e1", 10.0},
        {"-1", -1.0},
        {"0", 0.0},
        {"abc", std::nullopt},
        {"12 ", std::nullopt},
        {" 12", std::nullopt},
        {"", std::nullopt},
        {"2,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selfTestSeconds(c.value), c.seconds) << c.value.value_or("<unset>");
}

}  // namespace
}  // namespace lm
