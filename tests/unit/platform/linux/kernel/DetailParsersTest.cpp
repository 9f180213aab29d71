/*
 * Feeds short kernel texts to the parsers for processor ticks, memory pressure, swap and
 * temperature, and compares the results with values worked out beforehand. The tests share no
 * state; each one supplies its own text. Text that is malformed or lacks a needed value has to
 * give an empty optional, which is kept apart from a valid zero. A processor line cut off at the
 * end is the exception: it is dropped and the complete lines before it still count.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/kernel/DetailParsers.h"

namespace lm {
namespace {

// Lives in the unnamed namespace, so ordinary lookup finds it in these tests, but gtest's own
// templates would not. That is why the comparisons below are written out inside EXPECT_TRUE
// instead of using EXPECT_EQ.
bool operator==(const CoreTicks& a, const CoreTicks& b) {
    return a.cpu == b.cpu && a.busy == b.busy && a.idle == b.idle;
}

// In the first case the line for cpu0 folds to busy 10+1+2+4+5+6 = 28 and idle 100+3 = 103. The
// last two fields, 7 and 8, are guest times, which Linux already counts in the user and nice
// fields, so adding them would count that time twice.
TEST(CoreTicks, ProcessorLinesInFileOrder) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::vector<CoreTicks>> cores;  // cpu, busy, idle
    } cases[] = {
        {"aggregate line skipped, ten fields folded",
         "cpu  20 0 20 200 2 0 0 0 0 0\n"
         "cpu0 10 1 2 100 3 4 5 6 7 8\n"
         "cpu1 9 0 0 50 0 0 0 0 0 0\nintr 1 2 3\n",
         std::vector<CoreTicks>{{0, 10 + 1 + 2 + 4 + 5 + 6, 100 + 3}, {1, 9, 50}}},
        {"an offline processor leaves a gap in the numbers",
         "cpu 1 1 1 1\ncpu0 1 0 0 1\ncpu2 2 0 0 2\n", std::vector<CoreTicks>{{0, 1, 1}, {2, 2, 2}}},
        {"old kernel, four fields", "cpu0 1 2 3 4\n", std::vector<CoreTicks>{{0, 6, 4}}},
        {"64-bit counters are not cut to 32 bits", "cpu0 4294967296 0 0 4294967297\n",
         std::vector<CoreTicks>{{0, 4294967296u, 4294967297u}}},
        {"a last line cut off by the read is not counted", "cpu0 1 0 0 1\ncpu1 5 0",
         std::vector<CoreTicks>{{0, 1, 1}}},
        {"lines after the processor lines are not read", "cpu0 1 0 0 1\nintr 5\ncpu1 garbage\n",
         std::vector<CoreTicks>{{0, 1, 1}}},
        {"no processor lines", "intr 1\nctxt 2\n", std::vector<CoreTicks>{}},
        {"too few fields", "cpu0 1 2 3\n", std::nullopt},
        {"not a number", "cpu0 1 2 x 4\n", std::nullopt},
        {"a number too big", "cpu0 1 2 3 99999999999999999999999\n", std::nullopt},
        {"cpu followed by a non-number", "cpu0x 1 2 3 4\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // Four slots are more than any case fills, so running out of room plays no part here.
        std::array<CoreTicks, 4> out{};
        const auto count = parseCoreTicks(c.text, out);
        // An empty optional means the text was malformed, while a count of zero means it held no
        // processor lines. Checking this first also keeps the dereferences below valid.
        ASSERT_EQ(count.has_value(), c.cores.has_value()) << c.what;
        if (!count)
            continue;
        ASSERT_EQ(*count, c.cores->size()) << c.what;
        for (std::size_t i = 0; i < *count; ++i)
            EXPECT_TRUE(out[i] == (*c.cores)[i]) << c.what << " #" << i;
    }
}

// A machine with more processors than the caller made room for: the count says so and
// nothing is written past the room.
TEST(CoreTicks, CountsBeyondTheRoomWithoutWritingThere) {
    std::string text = "cpu 0 0 0 0\n";
    // Processor i gets i busy ticks and 1 idle tick, so each entry can be told from its
    // neighbours: out[1] must come back as {1, 1, 1}.
    for (int i = 0; i < 256; ++i)
        text += "cpu" + std::to_string(i) + " " + std::to_string(i) + " 0 0 1\n";
    text += "intr 0\n";
    std::array<CoreTicks, 3> out{};
    std::array<CoreTicks, 1> guard{};
    // The parser is given two of the three slots, so out[2] sits right behind its room and has to
    // stay zero. The count is still 256, from which a caller can tell how much room it needs.
    EXPECT_EQ(parseCoreTicks(text, std::span(out).first(2)), 256u);
    EXPECT_TRUE((out[1] == CoreTicks{1, 1, 1}));
    EXPECT_TRUE((out[2] == CoreTicks{}));
    EXPECT_TRUE((guard[0] == CoreTicks{}));
}

// A share is accepted from 0 up to and including 100, so 100.00 passes and 100.01 does not. A line
// without its newline is refused even when the number looks whole, because 12.34 could be the
// front of a longer one.
TEST(Pressure, SomeAvg10InPercent) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<double> percent;
    } cases[] = {
        {"kernel layout",
         "some avg10=12.34 avg60=3.00 avg300=0.50 total=123456\n"
         "full avg10=1.00 avg60=0.00 avg300=0.00 total=999\n",
         12.34},
        {"idle", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0.0},
        {"full line first", "full avg10=5.00 avg60=0 avg300=0 total=0\nsome avg10=7.50 avg60=0\n",
         7.5},
        {"whole share", "some avg10=100.00 avg60=0.00 avg300=0.00 total=1\n", 100.0},
        {"only full", "full avg10=5.00 avg60=0 avg300=0 total=0\n", std::nullopt},
        {"avg10 missing", "some avg60=1.00 avg300=0.00 total=0\n", std::nullopt},
        {"not a number", "some avg10=abc avg60=0.00\n", std::nullopt},
        {"number with trailing junk", "some avg10=1.5x avg60=0.00\n", std::nullopt},
        {"negative", "some avg10=-1.00 avg60=0.00\n", std::nullopt},
        {"past the whole", "some avg10=100.01 avg60=0.00\n", std::nullopt},
        {"cut off by the read", "some avg10=12.34", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePressureSomeAvg10(c.text), c.percent) << c.what;
}

// The file gives kB and the result is in bytes, so 2 kB becomes 2048. In the overflow case the
// number itself still fits 64 bits, but multiplying it by 1024 does not, so the check has to cover
// the product too.
TEST(Swap, TotalAndFreeInBytes) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> swap;
    } cases[] = {
        {"kernel layout",
         "MemTotal:       16000000 kB\nSwapCached:            0 kB\n"
         "SwapTotal:       2097148 kB\nSwapFree:        1048574 kB\nZswap:  0 kB\n",
         std::pair<std::uint64_t, std::uint64_t>{2097148ull * 1024, 1048574ull * 1024}},
        {"no swap", "SwapTotal:             0 kB\nSwapFree:              0 kB\n",
         std::pair<std::uint64_t, std::uint64_t>{0, 0}},
        {"free first", "SwapFree: 1 kB\nSwapTotal: 2 kB\n",
         std::pair<std::uint64_t, std::uint64_t>{2048, 1024}},
        {"SwapCached is not SwapTotal", "SwapCached: 5 kB\nSwapFree: 1 kB\n", std::nullopt},
        {"free missing", "SwapTotal: 2 kB\n", std::nullopt},
        {"no unit", "SwapTotal: 2\nSwapFree: 1\n", std::nullopt},
        {"overflowing", "SwapTotal: 18446744073709551615 kB\nSwapFree: 1 kB\n", std::nullopt},
        {"cut off by the read", "SwapTotal: 2 kB\nSwapFree: 1 k", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto swap = parseSwapBytes(c.text);
        // Stops the test on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(swap.has_value(), c.swap.has_value()) << c.what;
        if (swap) {
            EXPECT_EQ(swap->total, c.swap->first) << c.what;
            EXPECT_EQ(swap->free, c.swap->second) << c.what;
        }
    }
}

// Only a whole number of thousandths is taken: 45250 gives 45.25, while 45.2 is refused because of
// its point. The trailing newline is optional.
TEST(Millidegrees, InDegrees) {
    EXPECT_EQ(parseMillidegrees("45250\n"), 45.25);
    EXPECT_EQ(parseMillidegrees("-5000\n"), -5.0);
    EXPECT_EQ(parseMillidegrees("0"), 0.0);
    EXPECT_EQ(parseMillidegrees(""), std::nullopt);
    EXPECT_EQ(parseMillidegrees("45.2\n"), std::nullopt);
    EXPECT_EQ(parseMillidegrees("N/A\n"), std::nullopt);
}

}  // namespace
}  // namespace lm
