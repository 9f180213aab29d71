/*
 * Runs LinuxKernelCounters against small proc and sysfs trees made in temporary folders, then once
 * against the machine's own kernel. A test writes files, builds the counters and compares one
 * reading with a value worked out from the text. Where the choice of source is under test, the
 * counters are built anew after each change. The test of fresh reads keeps one object while the
 * files change under it.
 */
#include <gtest/gtest.h>

#include "platform/linux/kernel/LinuxKernelCounters.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::TempDir;

struct Trees {
    TempDir proc, sys;
    // Gives a new object on each call, so a test that changes which files exist calls it again
    // instead of reusing an earlier one.
    LinuxKernelCounters counters() { return LinuxKernelCounters(proc.path(), sys.path()); }
};

TEST(LinuxKernelCounters, InstalledMemoryFromOnlineBlocksElseMemTotal) {
    Trees t;
    t.proc.write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    {
        auto c = t.counters();
        EXPECT_EQ(c.installedMemoryBytes(), 1024000u) << "no memory blocks in sysfs";
    }
    t.sys.write("devices/system/memory/block_size_bytes", "8000000\n");
    t.sys.write("devices/system/memory/memory0/online", "1\n");
    t.sys.write("devices/system/memory/memory1/online", "0\n");
    t.sys.write("devices/system/memory/memory32/online", "1\n");
    t.sys.write("devices/system/memory/memory_tiers/online", "1\n");
    t.sys.write("devices/system/memory/auto_online_blocks", "online\n");
    {
        auto c = t.counters();
        // The block size is hexadecimal: 0x8000000 is 134217728 bytes. Blocks 0 and 32 are online
        // and block 1 is not, which gives 268435456. The entry memory_tiers also holds an online
        // file with a 1, but has no block number after "memory", so it must not make a third
        // block.
        EXPECT_EQ(c.installedMemoryBytes(), 2 * 0x8000000ull);
    }
    t.sys.write("devices/system/memory/block_size_bytes", "garbage\n");
    {
        auto c = t.counters();
        // A block size that can't be parsed brings back the MemTotal fallback, 1000 kB or 1024000
        // bytes, although online blocks are still listed.
        EXPECT_EQ(c.installedMemoryBytes(), 1024000u);
    }
}

TEST(LinuxKernelCounters, BrandFromCpuinfoElseDeviceTree) {
    Trees t;
    {
        auto c = t.counters();
        EXPECT_EQ(c.processorBrand(), std::nullopt);
    }
    // The explicit length of 23 keeps the NUL after the 22 visible characters. The expected brand
    // holds it too, so the model text comes back untrimmed.
    t.proc.write("device-tree/model", std::string("Raspberry Pi 4 Model B\0", 23));
    t.proc.write("cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n");
    {
        auto c = t.counters();
        EXPECT_EQ(c.processorBrand(), std::string("Raspberry Pi 4 Model B\0", 23));
    }
    t.proc.write("cpuinfo", "processor\t: 0\nmodel name\t: AMD Ryzen 9 7950X 16-Core Processor\n");
    {
        auto c = t.counters();
        EXPECT_EQ(c.processorBrand(), "AMD Ryzen 9 7950X 16-Core Processor");
    }
}

TEST(LinuxKernelCounters, CountersAreReadAfreshThroughTheOpenFiles) {
    Trees t;
    t.proc.write("stat", "cpu  1 2 3 4 0 0 0 0 0 0\n");
    t.proc.write("meminfo", "MemTotal: 4000 kB\nMemAvailable: 1000 kB\nAnonPages: 1000 kB\n");
    auto c = t.counters();
    EXPECT_EQ(c.processorTicks()->user, 1u);
    EXPECT_EQ(c.memoryInUseBytes(), 3000 * 1024u);

    t.proc.write("stat", "cpu  11 2 3 4 0 0 0 0 0 0\n");  // same file, new contents
    EXPECT_EQ(c.processorTicks()->user, 11u);
    t.proc.write("meminfo", "MemTotal: 4000 kB\nMemAvailable: 3000 kB\n");
    EXPECT_EQ(c.memoryInUseBytes(), 1000 * 1024u);
    t.proc.write("meminfo", "MemFree: 1 kB\n");
    EXPECT_FALSE(c.memoryInUseBytes()) << "malformed meminfo";
    t.proc.remove("stat");
    t.proc.remove("meminfo");
    EXPECT_TRUE(c.processorTicks()) << "the open file is still read";
}

TEST(LinuxKernelCounters, MissingFilesFailTheirReads) {
    Trees t;
    auto c = t.counters();
    EXPECT_FALSE(c.processorTicks());
    EXPECT_FALSE(c.memoryInUseBytes());
    EXPECT_FALSE(c.installedMemoryBytes());
    // The processor count doesn't depend on the two trees: it is positive even when both are
    // empty.
    EXPECT_GT(c.processorCount(), 0);
}

// The real kernel: the dump works, and the loopback link never shows up in it.
TEST(LinuxKernelCounters, ThisMachineListsItsRealLinks) {
    LinuxKernelCounters c;
    const auto links = c.networkLinks();
    ASSERT_TRUE(links);
    for (const NetworkLink& l : *links)
        EXPECT_NE(l.name(), "lo");
    EXPECT_TRUE(c.processorTicks());
    EXPECT_TRUE(c.memoryInUseBytes());
    EXPECT_GT(c.installedMemoryBytes().value_or(0), 0u);
}

}  // namespace
}  // namespace lm
