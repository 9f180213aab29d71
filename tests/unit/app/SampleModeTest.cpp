/*
 * Checks the text table that sample mode prints, from single fields up to whole runs. The
 * formatting tests pass fixed values to sampleRow, percentText and detailColumns and compare the
 * result character by character. The table tests run writeSampleTable over a real SystemSampler
 * with fake counters and a fake clock. The sleep function they hand in is where time passes: it
 * advances the clock and moves the counters, so the next row has a known difference to show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/SampleMode.h"
#include "sampling/NumberText.h"
#include "support/FakeDetailCounters.h"
#include "support/FakeEnvironment.h"
#include "support/SamplerFixture.h"

namespace lm {
namespace {

using test::FakeKernelCounters;
using test::SamplerFixture;

TEST(SampleMode, RowsForGivenMetrics) {
    // Sizes are divided by powers of 1024 although labelled GB and MB: 31200000000 / 2^30 gives
    // 29,1 and 1e7 / 2^20 gives 9,5. A missing load is shown as a dash, never as 0%. Costs are in
    // milliseconds, so 0.004 rounds to 0,00.
    struct Case {
        const char* what;
        double elapsed;
        Metrics m;
        double cost;
        const char* row;
    } cases[] = {
        {"first row of a fresh sampler", 0, Metrics{std::nullopt, std::nullopt, 0, 0, 0, 0}, 0.84,
         "0,0s    \u2013      \u2013    0,0/0,0 GB   0,0 B/s   0,0 B/s   0,84 ms"},
        {"full load fills the field", 1, Metrics{1.0, 0.27, 31200000000, 51539607552, 1536, 512},
         12.5, "1,0s  100,0% 27,0%  29,1/48,0 GB   1,5 KB/s   512 B/s   12,50 ms"},
        {"short percent padded", 12, Metrics{0.05, std::nullopt, 1ull << 30, 8ull << 30, 0, 1e7},
         0.004, "12,0s  5,0%     \u2013    1,0/8,0 GB   0,0 B/s   9,5 MB/s   0,00 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleRow(c.elapsed, c.m, c.cost), c.row) << c.what;
}

TEST(SampleMode, FieldsAreSixUtf16UnitsWide) {
    // Width is counted in UTF-16 units, not bytes: the dash takes three bytes in UTF-8 but one
    // unit, and padding by bytes would shift the columns after it. The bare texts differ in
    // length, 4 units for 5,0% and 6 for 100,0%, and fitUtf16 evens them out.
    for (std::optional<double> load : {std::optional<double>{}, std::optional<double>{0.05},
                                       std::optional<double>{1.0}, std::optional<double>{0.999}}) {
        EXPECT_EQ(text::utf16Length(text::fitUtf16(percentText(load), 6)), 6u);
    }
    EXPECT_EQ(percentText(std::nullopt), "  \u2013  ");
    EXPECT_EQ(percentText(1.0), "100,0%");
    EXPECT_EQ(percentText(0.05), "5,0%");
}

TEST(SampleMode, ChipLine) {
    EXPECT_EQ(sampleChipLine("Apple Silicon", 8), "Chip: Apple Silicon \u00B7 8 Kerne");
}

// Runs the table over fake counters whose values move by a fixed step each second.
std::string table(double seconds, int* sleeps = nullptr) {
    SamplerFixture f;
    // Without a brand the heading falls back to "Apple Silicon", as the expected table below
    // shows.
    f.counters.brand.reset();
    f.counters.processorCountValue = 8;
    f.counters.memoryInUse = 1ull << 30;
    f.counters.installedMemory = 8ull << 30;
    f.counters.links = {FakeKernelCounters::link("en0", true, 0, 0)};
    SystemSampler& s = f.make();
    test::CapturingTextSink out;
    int count = 0;
    const int status = writeSampleTable(
        seconds, s, f.clock,
        [&](double d) {
            // Each sleep is one whole second, even when the duration is not. Per second the fake
            // adds 25 busy and 75 idle ticks, a load of 25%, and 2048 received bytes, or 2,0 KB/s.
            EXPECT_EQ(d, 1.0);
            ++count;
            f.clock.advance(d);
            f.counters.ticks->user += 25;
            f.counters.ticks->idle += 75;
            f.counters.links[0].receivedBytes += 2048;
        },
        out);
    EXPECT_EQ(status, 0);
    if (sleeps)
        *sleeps = count;
    return out.text();
}

TEST(SampleMode, TableRows) {
    int sleeps = 0;
    // Load and transfer rates are differences between two readings, so the first row has a dash
    // and zeros. Rows start at 0, 1 and 2 seconds, all before the limit of 2.5.
    EXPECT_EQ(table(2.5, &sleeps),
              "Chip: Apple Silicon \u00B7 8 Kerne\n"
              "Zeit   CPU    GPU    RAM            DOWN        UP         Kosten\n"
              "0,0s    \u2013      \u2013    1,0/8,0 GB   0,0 B/s   0,0 B/s   0,00 ms\n"
              "1,0s  25,0%    \u2013    1,0/8,0 GB   2,0 KB/s   0,0 B/s   0,00 ms\n"
              "2,0s  25,0%    \u2013    1,0/8,0 GB   2,0 KB/s   0,0 B/s   0,00 ms\n");
    EXPECT_EQ(sleeps, 3) << "a sleep after every row, the last included";
}

TEST(SampleMode, DetailColumns) {
    const GpuDetail amd{"amdgpu", false, 0.5, Marked<double>{96, true}, 1536ull << 20, 8ull << 30};
    const GpuDetail asleep{"nvidia", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const GpuDetail intel{"i915", false, 0.25, std::nullopt, std::nullopt, std::nullopt};
    // With 256 processors each of the 32 bars stands for 8 of them, so the busy last group appears
    // as one full bar at the end.
    std::vector<double> manyCores(256, 0.0);
    for (std::size_t i = 248; i < 256; ++i)
        manyCores[i] = 1.0;  // the last group of eight is busy
    struct Case {
        const char* what;
        Details d;
        const char* columns;
    } cases[] = {
        {"nothing known", Details{},
         "     \u2013        \u2013        \u2013            \u2013         \u2013       "
         "\u2013 0,0 B             \u2013"},
        {"everything, critical marks and other devices",
         Details{{0.0, 0.5, 1.0},
                 Marked<double>{52.0, false},
                 {asleep, amd, intel},
                 1,
                 512ull << 20,
                 Marked<double>{12.5, true},
                 "wlan0",
                 1536,
                 512},
         "     52,0\u00B0C   96,0\u00B0C!  1,5/8,0 GB   0,5 GB    12,5%!  wlan0 2,0 KB        "
         "\u2581\u2585\u2588  nvidia schl\u00E4ft  i915 25,0%"},
        {"256 processors in 32 groups", Details{manyCores},
         "     \u2013        \u2013        \u2013            \u2013         \u2013       "
         "\u2013 0,0 B             "
         "\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581"
         "\u2581\u2581"
         "\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581\u2581"
         "\u2581\u2588"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailColumns(c.d), c.columns) << c.what;
}

// With --details the header and every row carry the detail columns; the detail readings
// are made only then (the plain table is the test above, byte for byte).
TEST(SampleMode, TableWithDetails) {
    SamplerFixture f;
    test::FakeDetailCounters details;
    details.cpuTemperature = Temperature{45, 95};
    // Already a percentage, shown as 0,5%, unlike the loads, which are fractions of 1.
    details.pressure = 0.5;
    // A known zero is printed as 0,0 GB; only an unknown value gets a dash.
    details.swapUsed = 0;
    f.counters.links = {FakeKernelCounters::link("eth0", true, 0, 0)};
    SystemSampler& s = f.make();
    // Attached before the plain run, so that zero reads there mean the counters were left alone
    // and not merely absent.
    s.useDetailCounters(details);

    test::CapturingTextSink plain;
    EXPECT_EQ(writeSampleTable(
                  1, s, f.clock, [&](double d) { f.clock.advance(d); }, plain),
              0);
    EXPECT_EQ(details.reads, 0);

    test::CapturingTextSink out;
    EXPECT_EQ(writeSampleTable(
                  2, s, f.clock,
                  [&](double d) {
                      f.clock.advance(d);
                      f.counters.links[0].receivedBytes += 2048;
                  },
                  out, true),
              0);
    const std::string text = out.text();
    EXPECT_NE(text.find(std::string(kSampleHeader) + std::string(kDetailHeader) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("0,00 ms     45,0\u00B0C   \u2013        \u2013            0,0 GB    "
                        "0,5%    eth0 2,0 KB"),
              std::string::npos)
        << text;
    EXPECT_GT(details.reads, 0);
}

TEST(SampleMode, RowCountForDurations) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        // One row is due at 0, 1, 2 and so on while that time is below the duration: 2.5 gives
        // three rows, 0.1 still gives one. Zero, negative values and NaN give none.
        int rows;
    } cases[] = {{5, 5},
                 {2.5, 3},
                 {1, 1},
                 {0.1, 1},
                 {0, 0},
                 {-3, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {-inf, 0}};
    for (const Case& c : cases) {
        const std::string out = table(c.seconds);
        const auto lines = std::count(out.begin(), out.end(), '\n');
        // The 2 stands for the chip line and the column header, which are printed even when no row
        // follows.
        EXPECT_EQ(lines, 2 + c.rows) << c.seconds;
    }
}

TEST(SampleMode, AnOutputThatCannotBeWrittenEndsTheTableWithStatusOne) {
    SamplerFixture f;
    test::FullTextSink out;
    int sleeps = 0;
    // The failed write must end the run before the first sleep, or the user would wait for a table
    // that goes nowhere.
    EXPECT_EQ(writeSampleTable(5, f.make(), f.clock, [&](double) { ++sleeps; }, out), 1);
    EXPECT_EQ(sleeps, 0) << "kept sampling for nobody";
}

TEST(SampleMode, CostIsTheSampleCallAlone) {
    // The clock moves only inside sample() (on the processor read): 0.5 ms per call.
    struct SlowCounters final : KernelCounters {
        // A reference to the clock that the sampler and the table also use; a copy would advance
        // unnoticed and the cost would stay 0.
        test::SteppingClock& clock;
        FakeKernelCounters inner;
        explicit SlowCounters(test::SteppingClock& c) : clock(c) {}
        std::optional<std::uint64_t> installedMemoryBytes() override {
            return inner.installedMemoryBytes();
        }
        std::int64_t processorCount() override { return inner.processorCount(); }
        std::optional<std::string> processorBrand() override { return inner.processorBrand(); }
        std::optional<ProcessorTicks> processorTicks() override {
            clock.advance(0.0005);
            return inner.processorTicks();
        }
        std::optional<std::uint64_t> memoryInUseBytes() override {
            return inner.memoryInUseBytes();
        }
        std::optional<std::span<const NetworkLink>> networkLinks() override {
            return inner.networkLinks();
        }
    };
    test::SteppingClock clock;
    SlowCounters counters(clock);
    test::FakeGpuSource gpus;
    test::FakeLog log;
    SystemSampler s(counters, gpus, clock, log);
    test::CapturingTextSink out;
    writeSampleTable(
        1, s, clock, [&](double d) { clock.advance(d + 0.25); }, out);
    EXPECT_NE(out.text().find("   0,50 ms\n"), std::string::npos) << out.text();
}

}  // namespace
}  // namespace lm
