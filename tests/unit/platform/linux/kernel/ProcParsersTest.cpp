/*
 * Checks the parsers that turn the text of proc and sysfs files into numbers, without touching any
 * file. Most tests are tables: each row pairs a text with the expected value, or with nullopt
 * where the text must be refused, and a loop runs the parser over them. The rows fix which fields
 * are added together, which may be missing, and that cut-off or malformed input gives no value
 * instead of a wrong one.
 */
#include <gtest/gtest.h>

#include "platform/linux/kernel/ProcParsers.h"

namespace lm {
namespace {

TEST(ProcStat, FirstCpuLineFoldedIntoFourCounters) {
    struct Case {
        const char* what;
        const char* text;
        // Interrupt, soft interrupt and steal time go into system, and I/O wait into idle. In the
        // first row system is 3475 + 11 + 84 + 17 = 3587 and idle 112542 + 567 = 113109. The last
        // two fields, guest time, are left out because the kernel already counts them in user and
        // nice.
        std::optional<ProcessorTicks> ticks;  // user, system, idle, nice
    } cases[] = {
        {"all ten fields", "cpu  6395 7 3475 112542 567 11 84 17 3 1\ncpu0 1 2 3 4 5 6 7 8 9 10\n",
         ProcessorTicks{6395, 3475 + 11 + 84 + 17, 112542 + 567, 7}},
        {"old kernel, four fields", "cpu 10 20 30 40\n", ProcessorTicks{10, 30, 40, 20}},
        {"sums wrap modulo 2^32", "cpu 4294967297 0 4294967295 4294967295 2 0 0 0\n",
         ProcessorTicks{1, 4294967295u, 1, 0}},
        {"after other lines", "intr 1 2 3\ncpu 1 2 3 4 5 6 7 8\n",
         ProcessorTicks{1, 3 + 6 + 7 + 8, 4 + 5, 2}},
        {"per-processor line only", "cpu0 1 2 3 4\n", std::nullopt},
        {"too few fields", "cpu 1 2 3\n", std::nullopt},
        {"not numbers", "cpu a b c d\n", std::nullopt},
        {"line cut off by the read", "cpu 1 2 3 4", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // The wrapping row shows both ways to overflow: 4294967297 is 2^32 + 1 and becomes 1, and idle
    // 4294967295 + 2 also becomes 1. A cpu line without its newline is refused, since its last
    // number may have lost digits.
    for (const Case& c : cases) {
        const auto t = parseProcStat(c.text);
        // Stops the test when only one side has a value. Past this check a set t means c.ticks is
        // set too, so both may be dereferenced below.
        ASSERT_EQ(t.has_value(), c.ticks.has_value()) << c.what;
        if (!t)
            continue;
        EXPECT_EQ(t->user, c.ticks->user) << c.what;
        EXPECT_EQ(t->system, c.ticks->system) << c.what;
        EXPECT_EQ(t->idle, c.ticks->idle) << c.what;
        EXPECT_EQ(t->nice, c.ticks->nice) << c.what;
    }
}

// MemAvailable must decide here: it gives 6000000 kB in use. The estimate from free, buffers,
// cache and slab would give 9000000 kB, so a parser that took the wrong path would be caught.
constexpr const char* kModernMeminfo =
    "MemTotal:       16000000 kB\n"
    "MemFree:         2000000 kB\n"
    "MemAvailable:   10000000 kB\n"
    "Buffers:          100000 kB\n"
    "Cached:          5000000 kB\n"
    "Shmem:            400000 kB\n"
    "SReclaimable:     300000 kB\n"
    "AnonPages:       3000000 kB\n"
    "Zswap:            200000 kB\n"
    "HugePages_Total:       0\n";

TEST(Meminfo, InUseIsWhatFreeCallsUsed) {
    struct Case {
        const char* what;
        std::string text;
        // In use is the total less what is available, and never below 0: 100 kB with 140 kB
        // available gives 0. A number without a unit counts as bytes, so a total of 1000 against
        // 10 kB gives 0 as well.
        std::optional<MeminfoBytes> bytes;  // total, in use
    } cases[] = {
        {"modern kernel", kModernMeminfo,
         MeminfoBytes{16000000 * 1024ull, (16000000 - 10000000) * 1024ull}},
        // Not rounded to pages: 4 kB less than a page is in use.
        {"to the byte", "MemTotal: 100 kB\nMemAvailable: 96 kB\n", MeminfoBytes{102400, 4096}},
        {"more available than installed", "MemTotal: 100 kB\nMemAvailable: 140 kB\n",
         MeminfoBytes{102400, 0}},
        {"value without unit", "MemTotal: 1000\nMemAvailable: 10 kB\n", MeminfoBytes{1000, 0}},
        {"MemAvailable wins over the estimate",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 700 kB\nBuffers: 50 kB\n",
         MeminfoBytes{1024000, 300 * 1024ull}},
        // Before MemAvailable: free + buffers + (cached - shmem) + reclaimable slab.
        {"before MemAvailable",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 300 kB\n"
         "Shmem: 80 kB\nSReclaimable: 20 kB\nAnonPages: 200 kB\n",
         MeminfoBytes{1024000, (1000 - (100 + 50 + 220 + 20)) * 1024ull}},
        {"before MemAvailable, fields after the cache",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 300 kB\nAnonPages: 200 kB\n"
         "Shmem: 80 kB\nSReclaimable: 20 kB\nBuffers: 50 kB\n",
         MeminfoBytes{1024000, (1000 - (100 + 50 + 220 + 20)) * 1024ull}},
        {"before MemAvailable, shmem above cached",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 50 kB\nShmem: 80 kB\n",
         MeminfoBytes{1024000, 900 * 1024ull}},
        {"neither MemAvailable nor MemFree", "MemTotal: 1000 kB\nAnonPages: 1 kB\n", std::nullopt},
        {"no MemTotal", "MemFree: 10 kB\nMemAvailable: 10 kB\n", std::nullopt},
        {"malformed value", "MemTotal: lots kB\nMemAvailable: 10 kB\n", std::nullopt},
        {"malformed estimate part", "MemTotal: 1000 kB\nMemFree: 10 kB\nCached: x kB\n",
         std::nullopt},
        {"unknown unit", "MemTotal: 10 MB\nMemAvailable: 10 kB\n", std::nullopt},
        {"value too large", "MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n",
         std::nullopt},
        {"last line cut off by the read", "MemTotal: 1000 kB\nMemAvailable: 10 kB", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    // In the estimate rows 100 + 50 + (300 - 80) + 20 = 390 kB are available, leaving 610 kB in
    // use, in whatever order the lines come. Shmem above Cached makes the cache part 0, not
    // negative, so only the free 100 kB count. A missing part counts as 0, but a malformed one
    // voids the whole result.
    for (const Case& c : cases) {
        const auto b = parseMeminfo(c.text);
        ASSERT_EQ(b.has_value(), c.bytes.has_value()) << c.what;
        if (!b)
            continue;
        EXPECT_EQ(b->total, c.bytes->total) << c.what;
        EXPECT_EQ(b->inUse, c.bytes->inUse) << c.what;
    }
}

TEST(ProcStatus, FootprintIsAnonymousResidentPlusSwapped) {
    struct Case {
        const char* what;
        const char* text;
        // Only RssAnon and VmSwap count: 1500 + 100 = 1600 kB. A missing VmSwap is taken as 0,
        // whereas a missing RssAnon gives no value, and VmRSS doesn't stand in for it.
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"both", "Name:\tx\nVmRSS:\t 9000 kB\nRssAnon:\t  1500 kB\nVmSwap:\t  100 kB\n",
         1600 * 1024ull},
        {"no swap line", "RssAnon:\t1500 kB\n", 1500 * 1024ull},
        {"no RssAnon", "VmRSS:\t9000 kB\nVmSwap:\t0 kB\n", std::nullopt},
        {"malformed", "RssAnon:\tmany kB\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFootprintBytes(c.text), c.bytes) << c.what;
}

TEST(Cpuinfo, FirstModelName) {
    struct Case {
        const char* what;
        const char* text;
        // An empty string and nullopt differ: the first means the line is there without a value,
        // the second that no such line exists.
        std::optional<std::string> name;
    } cases[] = {
        {"x86",
         "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7\n"
         "\nprocessor\t: 1\nmodel name\t: other\n",
         "Intel(R) Core(TM) i7"},
        {"empty value", "model name\t:\n", ""},
        {"arm without model name", "processor\t: 0\nBogoMIPS\t: 48.00\nCPU part\t: 0xd03\n",
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCpuinfoModelName(c.text), c.name) << c.what;
}

TEST(SysfsNumbers, HexAndDecimal) {
    EXPECT_EQ(parseHexNumber("8000000\n"), 0x8000000u);
    EXPECT_EQ(parseHexNumber("0x10"), 16u);
    EXPECT_EQ(parseHexNumber("zz\n"), std::nullopt);
    EXPECT_EQ(parseHexNumber(""), std::nullopt);
    EXPECT_EQ(parseDecimalNumber("42\n"), 42);
    EXPECT_EQ(parseDecimalNumber("-1\n"), -1);
    // A single newline may follow the number, as sysfs writes it, but other text after the digits
    // refuses the whole input instead of giving 4.
    EXPECT_EQ(parseDecimalNumber("4 2"), std::nullopt);
    EXPECT_EQ(parseDecimalNumber("\n"), std::nullopt);
}

}  // namespace
}  // namespace lm
