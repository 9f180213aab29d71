/*
 * Runs DrmGpus against a temporary sysfs tree, a clock the tests step by hand and a fake NVML
 * library, and checks the loads and names it reports. A test lays out card files, builds the
 * object, then changes files, clock or library state and reads again. Order matters: the cards are
 * looked for when the object is built and again only on rescan(), while counters and power states
 * are looked at on each read. A missing load is nullopt, which is kept apart from a load of 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kernel/DrmGpus.h"
#include "support/FakeNvml.h"
#include "support/SteppingClock.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNvmlState;
using test::SteppingClock;
using test::TempDir;

// Everything one DrmGpus needs. It is declared last so that it is destroyed first, before the
// tree, clock and library state it was built from. The pointer is null until make() runs, so
// loads() and firstLoad() must come after it.
struct Machine {
    TempDir sys;
    SteppingClock clock;
    FakeNvmlState nvml;
    std::unique_ptr<DrmGpus> gpus;

    Machine() { sys.makeDirectory("class/drm"); }
    // Called once the test has written its first files: the constructor finds the cards, and for
    // Intel it also takes the first counter reading, from which the next read measures.
    DrmGpus& make() {
        gpus = std::make_unique<DrmGpus>(sys.path().string(), clock, nvml.loader());
        return *gpus;
    }
    // A card of NVIDIA's own driver, without sysfs counters.
    void nvidiaCard(const std::string& card) {
        sys.makeDirectory("bus/pci/drivers/nvidia");
        sys.write("class/drm/" + card + "/device/vendor", "0x10de\n");
        // The last part of the link's target is what names the driver.
        sys.link("class/drm/" + card + "/device/driver", sys.path().string() + "/bus/pci/drivers/nvidia");
    }
    // One entry per device, so comparing the whole vector checks the number and order of the
    // devices as well as their loads.
    std::vector<std::optional<double>> loads() {
        std::vector<std::optional<double>> result;
        for (const GpuDevice& d : gpus->read())
            result.push_back(d.loadPercent);
        return result;
    }
    // Gives nullopt both for no device and for a device without a load. Tests that must tell these
    // apart compare loads() instead.
    std::optional<double> firstLoad() {
        const auto devices = gpus->read();
        return devices.empty() ? std::nullopt : devices.front().loadPercent;
    }
};

using Loads = std::vector<std::optional<double>>;

TEST(DrmGpus, EveryCardInNumberOrderWithItsLoad) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative to class/drm
        // NVML device index to its load in percent.
        std::map<unsigned, unsigned> nvidiaDevices;
        Loads loads;
    } cases[] = {
        {"amdgpu busy percent", {{"card0/device/gpu_busy_percent", "37\n"}}, {}, {37}},
        {"connectors are not cards",
         {{"card0-DP-1/device/gpu_busy_percent", "99\n"}, {"card1/device/gpu_busy_percent", "5\n"}},
         {},
         {5}},
        {"cards in number order",
         {{"card10/device/gpu_busy_percent", "10\n"}, {"card2/device/gpu_busy_percent", "2\n"}},
         {},
         {2, 10}},
        {"a card without a counter has no load",
         {{"card0/device/vendor", "0x1234\n"}, {"card1/device/gpu_busy_percent", "61\n"}},
         {},
         {std::nullopt, 61}},
        {"an unreadable counter gives no load",
         {{"card0/device/gpu_busy_percent", "n/a\n"}, {"card1/device/gpu_busy_percent", "8\n"}},
         {},
         {std::nullopt, 8}},
        {"no cards, NVIDIA library with two devices", {}, {{0, 55}, {1, 7}}, {55, 7}},
        {"a card with a counter: the library is not asked",
         {{"card0/device/gpu_busy_percent", "3\n"}},
         {{0, 55}},
         {3}},
        {"nothing at all", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A fresh machine per case, so that files and the count of library loads do not carry
        // over.
        Machine m;
        for (const auto& [file, content] : c.files)
            m.sys.write("class/drm/" + file, content);
        m.nvml.utilizationByIndex = c.nvidiaDevices;
        m.make();
        EXPECT_EQ(m.loads(), c.loads) << c.what;
        // No card in these cases uses NVIDIA's driver and at least one has a counter file, so the
        // library must not even be loaded. An unreadable counter still counts as one: the "n/a"
        // case does not fall back to NVML.
        if (!c.files.empty()) {
            EXPECT_EQ(m.nvml.loads, 0) << c.what;
        }
    }
}

// The load is the part of the elapsed time by which the standby counter did not grow: 1000 to 1600
// over one second is 600 ms of standby, so 100 * (1 - 600 / 1000) = 40. Each of the three counter
// locations is tried alone in its own tree.
TEST(DrmGpus, IntelBusyIsTheTimeNotInStandby) {
    for (const char* file : {"card0/gt/gt0/rc6_residency_ms", "card0/power/rc6_residency_ms",
                             "card0/device/tile0/gt0/gtidle/idle_residency_ms"}) {
        Machine m;
        m.sys.write(std::string("class/drm/") + file, "1000\n");
        m.make();
        m.clock.advance(1);
        m.sys.write(std::string("class/drm/") + file, "1600\n");  // 600 of 1000 ms in standby
        EXPECT_EQ(m.firstLoad(), 40.0) << file;
        // Each read becomes the start of the next span. Measured from the first reading instead,
        // 1100 of 1500 ms would give about 27, not 0.
        m.clock.advance(0.5);
        m.sys.write(std::string("class/drm/") + file, "2100\n");  // 500 of 500 ms
        EXPECT_EQ(m.firstLoad(), 0.0) << file;
    }
}

TEST(DrmGpus, IntelGivesNoLoadOverTooShortASpanOrABackwardCounter) {
    Machine m;
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "1000\n");
    m.make();
    // One millisecond is too short to measure over. The counter has not moved, so a figure worked
    // out here would be a false 100.
    m.clock.advance(0.001);
    EXPECT_EQ(m.loads(), Loads{std::nullopt}) << "the device is there, it just has no figure yet";
    m.clock.advance(1);
    // The counter falls from 1000 to 10, as after a reset. That span gives no load, but 10 is kept
    // as the new start, so the next read sees 510 - 10 = 500 of 1000 ms, which is 50.
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "10\n");
    EXPECT_EQ(m.firstLoad(), std::nullopt);
    m.clock.advance(1);
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "510\n");
    EXPECT_EQ(m.firstLoad(), 50.0) << "measured from the backward reading";
}

TEST(DrmGpus, IntelGivesNoLoadAfterALongPause) {
    Machine m;
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "0\n");
    m.make();
    // 30000 of 60000 ms would work out as 50, but the span is too long to stand for the present.
    // The reading still starts the next span: 30750 - 30000 = 750 of 1000 ms in standby leaves 25.
    m.clock.advance(60);
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "30000\n");
    EXPECT_EQ(m.firstLoad(), std::nullopt) << "a minute's average is not the current load";
    m.clock.advance(1);
    m.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "30750\n");
    EXPECT_EQ(m.firstLoad(), 25.0);
}

TEST(DrmGpus, SuspendedAmdCardIsIdleWithoutBeingRead) {
    Machine m;
    m.sys.write("class/drm/card0/device/power/runtime_status", "suspended\n");
    // Reading the counter of a suspended card would wake it; this one could not even be read.
    m.sys.write("class/drm/card0/device/gpu_busy_percent", "not read\n");
    m.make();
    EXPECT_EQ(m.firstLoad(), 0.0);
    // No rescan here: the power state is looked at on each read, so a card that wakes is read
    // again at once.
    m.sys.write("class/drm/card0/device/power/runtime_status", "active\n");
    m.sys.write("class/drm/card0/device/gpu_busy_percent", "64\n");
    EXPECT_EQ(m.firstLoad(), 64.0);
}

TEST(DrmGpus, NvidiaCardsUseTheLibraryButNotWhileAsleep) {
    Machine m;
    // Cards with NVIDIA's driver are matched to NVML devices in card order: card0 to device 0,
    // card1 to device 1.
    m.nvidiaCard("card0");
    m.nvidiaCard("card1");
    m.nvml.utilizationByIndex = {{1, 12}};  // device 0 cannot report, device 1 can
    m.make();
    EXPECT_EQ(m.loads(), (Loads{std::nullopt, 12}));
    m.nvml.utilizationByIndex[1] = 90;
    EXPECT_EQ(m.loads(), (Loads{std::nullopt, 90}));

    m.sys.write("class/drm/card1/device/power/runtime_status", "suspended\n");
    // Taken after the earlier reads, so the comparison below covers just the read made while card1
    // sleeps. That read reports 0 for the card, not the last known 90.
    const int asked = m.nvml.utilizationReads;
    EXPECT_EQ(m.loads(), (Loads{std::nullopt, 0}));
    EXPECT_EQ(m.nvml.utilizationReads, asked) << "a sleeping card was woken";

    m.sys.write("class/drm/card1/device/power/runtime_status", "active\n");
    // The card is awake again but its device has no figure. The entry stays in the list with
    // nullopt; neither the old 90 nor the 0 of sleep may linger.
    m.nvml.utilizationByIndex.erase(1);
    EXPECT_EQ(m.loads(), (Loads{std::nullopt, std::nullopt})) << "a device that stopped answering";
}

// A failed attempt counts too: construction, rescan and read together try the library once,
// whichever way it fails.
TEST(DrmGpus, LibraryIsLoadedOnceAndOnlyWhenItWorks) {
    struct Case {
        const char* what;
        bool installed, initializes;
    } cases[] = {{"not installed", false, true}, {"does not initialize", true, false}};
    for (const Case& c : cases) {
        Machine m;
        m.nvml.installed = c.installed;
        m.nvml.initializes = c.initializes;
        // Gives the library a device to report, so an ignored failure would show up as an entry in
        // read().
        m.nvml.utilizationByIndex = {{0, 50}};
        DrmGpus& gpus = m.make();
        gpus.rescan();
        EXPECT_TRUE(gpus.read().empty()) << c.what;
        EXPECT_EQ(m.nvml.loads, 1) << c.what;
    }
}

TEST(DrmGpus, CountersAreReadAfreshAndRescanFindsTheCardsAgain) {
    Machine m;
    m.sys.write("class/drm/card0/device/gpu_busy_percent", "20\n");
    DrmGpus& gpus = m.make();
    m.sys.write("class/drm/card0/device/gpu_busy_percent", "21\n");
    EXPECT_EQ(m.loads(), Loads{21}) << "read afresh on every call";
    m.sys.write("class/drm/card1/device/gpu_busy_percent", "40\n");
    EXPECT_EQ(m.loads(), Loads{21}) << "cards are looked for only on a rescan";
    gpus.rescan();
    EXPECT_EQ(m.loads(), (Loads{21, 40}));
    // The card keeps its place when its counter stops reading, so card1's 40 stays second.
    m.sys.write("class/drm/card0/device/gpu_busy_percent", "");
    EXPECT_EQ(m.loads(), (Loads{std::nullopt, 40})) << "a counter that no longer reads";
}

TEST(DrmGpus, NamesEachDeviceByItsSource) {
    // A name is the vendor's word followed by the driver's name, each left out when unknown. For a
    // card with NVIDIA's own driver, NVML's name takes the place of both if there is one.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative to class/drm
        std::vector<std::pair<std::string, std::string>> driverLinks;  // card -> driver name
        std::map<unsigned, std::string> nvmlNames;
        std::vector<std::string> names;
        // What firstGraphicsDeviceName() returns. A device with an empty name gives nullopt, just
        // as no device does.
        std::optional<std::string> first;
    } cases[] = {
        {"no card, no NVML", {}, {}, {}, {}, std::nullopt},
        {"Intel vendor and driver",
         {{"card0/device/vendor", "0x8086\n"}},
         {{"card0", "i915"}},
         {},
         {"Intel i915"},
         "Intel i915"},
        {"cards in number order",
         {{"card1/device/vendor", "0x1002\n"}, {"card0/device/vendor", "0x8086\n"}},
         {{"card1", "amdgpu"}, {"card0", "xe"}},
         {},
         {"Intel xe", "AMD amdgpu"},
         "Intel xe"},
        {"unknown vendor: the driver alone",
         {{"card0/device/vendor", "0xabcd\n"}},
         {{"card0", "asahi"}},
         {},
         {"asahi"},
         "asahi"},
        {"neither vendor nor driver", {{"card0/dev", "226:0\n"}}, {}, {}, {""}, std::nullopt},
        {"NVIDIA's driver: NVML's name",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nvidia"}},
         {{0, "NVIDIA GeForce RTX 3060"}},
         {"NVIDIA GeForce RTX 3060"},
         "NVIDIA GeForce RTX 3060"},
        {"NVIDIA without a name from NVML",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nvidia"}},
         {},
         {"NVIDIA nvidia"},
         "NVIDIA nvidia"},
        {"NVIDIA beside Intel: each by its own source",
         {{"card0/device/vendor", "0x8086\n"}, {"card1/device/vendor", "0x10de\n"}},
         {{"card0", "i915"}, {"card1", "nvidia"}},
         {{0, "NVIDIA RTX A2000"}},
         {"Intel i915", "NVIDIA RTX A2000"},
         "Intel i915"},
        {"no card but NVML (no modesetting)", {}, {}, {{0, "Tesla T4"}}, {"Tesla T4"}, "Tesla T4"},
        // No card has a counter, so NVML's devices follow the cards, each by its own name.
        {"nouveau is named by its card, not through NVML",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nouveau"}},
         {{0, "NVML device 0"}},
         {"NVIDIA nouveau", "NVML device 0"},
         "NVIDIA nouveau"},
    };
    for (const Case& c : cases) {
        TempDir sys;
        sys.makeDirectory("class/drm");
        for (const auto& [file, text] : c.files)
            sys.write("class/drm/" + file, text);
        for (const auto& [card, driver] : c.driverLinks) {
            sys.makeDirectory("bus/drivers/" + driver);
            sys.link("class/drm/" + card + "/device/driver",
                     sys.path().string() + "/bus/drivers/" + driver);
        }
        FakeNvmlState nvml;
        for (const auto& [index, name] : c.nvmlNames) {
            // Zero is a real load, unlike a missing index, which stands for a device that cannot
            // report.
            nvml.utilizationByIndex[index] = 0;
            nvml.nameByIndex[index] = name;
        }
        SteppingClock clock;
        DrmGpus gpus(sys.path().string(), clock, nvml.loader());
        std::vector<std::string> names;
        // devices() is used without a read() before it: the names have to be there from
        // construction on.
        for (const GpuDevice& d : gpus.devices())
            names.push_back(d.name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(firstGraphicsDeviceName(gpus.devices()), c.first) << c.what;
    }
}

}  // namespace
}  // namespace lm
