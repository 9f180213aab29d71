#include <gtest/gtest.h>

#include <string>

#include "platform/linux/kernel/LinuxDetailCounters.h"
#include "support/FakeNvml.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNvmlState;
using test::TempDir;

std::string procStat(int cores, std::uint64_t base) {
    std::string text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int i = 0; i < cores; ++i) {
        // Long lines, as on a machine that has run for a while, so the file outgrows a read
        // sized for short ones.
        const std::string n = std::to_string(base + static_cast<std::uint64_t>(i));
        text += "cpu" + std::to_string(i) + " " + n + " 0 " + n + " 9000000000000 0 0 0 0 0 0\n";
    }
    text += "intr 1234567 " + std::string(20000, '0') + "\nctxt 1\nbtime 1\n";
    return text;
}

struct Machine {
    TempDir proc;
    TempDir sys;
    FakeNvmlState nvml;
    LinuxDetailCounters counters{proc.path().string(), sys.path().string(), nvml.loader()};
};

// 256 processors with long lines: every one is read, the interrupt counts after them are not
// needed, and the next sample gives the new counts.
TEST(LinuxDetailCounters, EveryProcessorOfABigMachine) {
    Machine m;
    m.proc.write("stat", procStat(256, 10000000000000));
    auto cores = m.counters.coreTicks();
    ASSERT_TRUE(cores);
    ASSERT_EQ(cores->size(), 256u);
    EXPECT_EQ((*cores)[255].cpu, 255u);
    EXPECT_EQ((*cores)[255].busy, 2 * 10000000000255ull);
    EXPECT_EQ((*cores)[255].idle, 9000000000000ull);

    m.proc.write("stat", procStat(256, 20000000000000));
    cores = m.counters.coreTicks();
    ASSERT_TRUE(cores);
    ASSERT_EQ(cores->size(), 256u);
    EXPECT_EQ((*cores)[0].busy, 2 * 20000000000000ull);
}

TEST(LinuxDetailCounters, SwapAndPressure) {
    Machine m;
    EXPECT_FALSE(m.counters.swapUsedBytes());
    EXPECT_FALSE(m.counters.memoryPressure());  // a kernel without pressure accounting

    m.proc.write("meminfo",
                 "MemTotal:       16000000 kB\nMemFree: 1 kB\nSwapCached: 0 kB\n"
                 "SwapTotal:       2000000 kB\nSwapFree:         500000 kB\n");
    m.proc.write("pressure/memory",
                 "some avg10=11.50 avg60=2.00 avg300=0.40 total=1\n"
                 "full avg10=3.00 avg60=0.00 avg300=0.00 total=1\n");
    EXPECT_EQ(m.counters.swapUsedBytes(), 1500000ull * 1024);
    EXPECT_EQ(m.counters.memoryPressure(), 11.5);

    m.proc.write("pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=1\n");
    EXPECT_EQ(m.counters.memoryPressure(), 0.0);
}

}  // namespace
}  // namespace lm
