#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sampling/Fmt.h"
#include "sampling/NumberText.h"

namespace lm {
namespace {

struct RateCase {
    double rate;
    const char* value;
    const char* unit;
};

TEST(FmtRate, ChoosesUnitBeforeRounding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RateCase cases[] = {
        {0, "0,0", "B/s"},
        {512, "512", "B/s"},
        {9.96, "10,0", "B/s"},
        {1023.7, "1024", "B/s"},
        {1024, "1,0", "KB/s"},
        {10240, "10", "KB/s"},
        {13002342, "12", "MB/s"},
        {348000, "340", "KB/s"},
        {5 * std::pow(1024.0, 4), "5120", "GB/s"},
        {-3, "0,0", "B/s"},
        {nan, "0,0", "B/s"},
        {1536, "1,5", "KB/s"},
        // Ties round as printf does, half to even on the binary value, never half away.
        {10.5, "10", "B/s"},
        {2.25, "2,2", "B/s"},
        {9.95, "9,9", "B/s"},  // the double is just below 9.95
        {2.25 * 1024, "2,2", "KB/s"},
    };
    for (const RateCase& c : cases) {
        Fmt::RateText r = Fmt::rate(c.rate);
        EXPECT_EQ(r.value, c.value) << c.rate;
        EXPECT_EQ(r.unit, c.unit) << c.rate;
    }
}

TEST(FmtMenuBar, ComposesCpuAndCompactRates) {
    struct Case {
        std::optional<double> cpu;
        double down, up;
        const char* text;
    } cases[] = {
        {0.123, 1536, 512, "12%  \u21931,5KB \u2191512B"},
        {std::nullopt, 0, 0, "\u2013  \u21930,0B \u21910,0B"},
        {0.005, 0, 0, "1%  \u21930,0B \u21910,0B"},
        {0.004, 0, 0, "0%  \u21930,0B \u21910,0B"},
        {1.0, 1024, 1023.7, "100%  \u21931,0KB \u21911024B"},
        {0.5, 9.96, 5 * std::pow(1024.0, 4), "50%  \u219310,0B \u21915120GB"},
    };
    for (const Case& c : cases) {
        Metrics m;
        m.cpu = c.cpu;
        m.down = c.down;
        m.up = c.up;
        EXPECT_EQ(Fmt::menuBar(m), c.text);
    }
}

TEST(NumberText, FixedRoundsLikePrintfAndIgnoresLocale) {
    EXPECT_EQ(text::fixed(0.5, 3), "0.500");
    EXPECT_EQ(text::fixed(2.675, 2), "2.67");  // the double is just below 2.675
    EXPECT_EQ(text::fixed(0.125, 2), "0.12");  // exact tie: printf rounds to even
    EXPECT_EQ(text::fixedComma(12.34, 1), "12,3");
    EXPECT_EQ(text::fixedComma(0.5, 2), "0,50");
}

TEST(NumberText, ShortestKeepsOneDecimal) {
    EXPECT_EQ(text::shortest(32), "32.0");
    EXPECT_EQ(text::shortest(200.5), "200.5");
    EXPECT_EQ(text::shortest(-197), "-197.0");
    EXPECT_EQ(text::shortest(0.1), "0.1");
}

TEST(NumberText, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(text::roundHalfAway(200.5), 201);
    EXPECT_EQ(text::roundHalfAway(-0.5), -1);
    EXPECT_EQ(text::roundHalfAway(-197.5), -198);
    EXPECT_EQ(text::roundHalfAway(12.5), 13);
}

TEST(NumberText, FitsToUtf16Units) {
    EXPECT_EQ(text::fitUtf16("5,0%", 6), "5,0%  ");
    EXPECT_EQ(text::fitUtf16("100,0%", 6), "100,0%");
    EXPECT_EQ(text::fitUtf16("  \u2013  ", 6), "  \u2013   ");  // the dash is one unit
    EXPECT_EQ(text::fitUtf16("1234567", 6), "123456");
    EXPECT_EQ(text::utf16Length("\U0001F600"), 2u);
}

}  // namespace
}  // namespace lm
