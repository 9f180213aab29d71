/*
 * Lays out a small sysfs tree in a temporary directory, next to a fake NVML library and a
 * hand-driven clock, and checks which graphics card is chosen and what load it reports. A registry
 * test prepares files and library state, calls make() and lookup(), then reads through the handle,
 * changing files, library or clock between reads. A zero handle means no usable accelerator. An
 * empty result means the device no longer answers, while a result without the key means it is
 * present but has no figure. The last test asks for a card's name and needs no registry.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kernel/DrmAcceleratorRegistry.h"
#include "support/FakeNvml.h"
#include "support/SteppingClock.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNvmlState;
using test::SteppingClock;
using test::TempDir;

constexpr const char* kKey = "Util";

// The registry is declared last and so destroyed first, while the directory, clock and fake
// library it was built from still exist. Keep that order when adding members.
struct Registry {
    TempDir sys;
    SteppingClock clock;
    FakeNvmlState nvml;
    std::unique_ptr<DrmAcceleratorRegistry> registry;

    // Kept apart from construction so that a test can write files and set the library's state
    // before the registry exists.
    DrmAcceleratorRegistry& make() {
        registry = std::make_unique<DrmAcceleratorRegistry>(AcceleratorVocabulary{"Accel", kKey},
                                                            sys.path(), clock, nvml.loader());
        return *registry;
    }
    // The published utilization of the first accelerator, if any.
    std::optional<StatisticValue> utilization(AcceleratorHandle h) {
        // Both a device that does not answer and one without a figure end as an empty optional
        // here. A test that must tell them apart calls performanceStatistics itself.
        const auto stats = registry->performanceStatistics(h);
        if (!stats)
            return std::nullopt;
        const auto it = stats->find(kKey);
        if (it == stats->end())
            return std::nullopt;
        return it->second;
    }
};

// Cards are taken by number, not by text order, in which card10 would come before card2. A
// connector such as card0-DP-1 is no card, so its 99 must never appear. A card whose counter is
// missing or is no number does not end the search; the next card is tried.
TEST(DrmAcceleratorRegistry, FirstCardWithAReadableCounter) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative to class/drm
        std::map<unsigned, unsigned> nvidiaDevices;
        std::optional<StatisticValue> first;
    } cases[] = {
        {"amdgpu busy percent",
         {{"card0/device/gpu_busy_percent", "37\n"}},
         {},
         StatisticValue{std::int64_t{37}}},
        {"connectors are not cards",
         {{"card0-DP-1/device/gpu_busy_percent", "99\n"}, {"card1/device/gpu_busy_percent", "5\n"}},
         {},
         StatisticValue{std::int64_t{5}}},
        {"cards in number order",
         {{"card10/device/gpu_busy_percent", "10\n"}, {"card2/device/gpu_busy_percent", "2\n"}},
         {},
         StatisticValue{std::int64_t{2}}},
        {"a card without a counter is passed over",
         {{"card0/device/vendor", "0x1234\n"}, {"card1/device/gpu_busy_percent", "61\n"}},
         {},
         StatisticValue{std::int64_t{61}}},
        {"an unreadable counter is passed over",
         {{"card0/device/gpu_busy_percent", "n/a\n"}, {"card1/device/gpu_busy_percent", "8\n"}},
         {},
         StatisticValue{std::int64_t{8}}},
        {"no cards, NVIDIA library with a device", {}, {{0, 55}}, StatisticValue{std::int64_t{55}}},
        {"nothing at all", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Registry r;
        for (const auto& [file, content] : c.files)
            r.sys.write("class/drm/" + file, content);
        r.nvml.utilizationByIndex = c.nvidiaDevices;
        AcceleratorRegistry& reg = r.make();
        const AcceleratorHandle h = reg.lookup("Accel");
        // A handle has to exist exactly when a value is expected, so finding a device that cannot
        // report also fails the case.
        EXPECT_EQ(h != 0, c.first.has_value()) << c.what;
        if (h != 0) {
            EXPECT_EQ(r.utilization(h), c.first) << c.what;
        }
    }
}

// Runs the same figures through three places where the standby counter can be found. The counter
// holds milliseconds spent in standby, so the load is what remains of the time passed since the
// last reading.
TEST(DrmAcceleratorRegistry, IntelBusyIsTheTimeNotInStandby) {
    for (const char* file : {"card0/gt/gt0/rc6_residency_ms", "card0/power/rc6_residency_ms",
                             "card0/device/tile0/gt0/gtidle/idle_residency_ms"}) {
        Registry r;
        r.sys.write(std::string("class/drm/") + file, "1000\n");
        AcceleratorRegistry& reg = r.make();
        // The lookup already takes the first reading, 1000 at time zero. Without it the next read
        // would have nothing to be measured against.
        const AcceleratorHandle h = reg.lookup("Accel");
        ASSERT_NE(h, 0u) << file;
        r.clock.advance(1);
        r.sys.write(std::string("class/drm/") + file, "1600\n");  // 600 of 1000 ms in standby
        // Standby grew by 600 ms in 1000 ms, which leaves 400 ms busy, or 40 percent.
        EXPECT_EQ(r.utilization(h), StatisticValue{40.0}) << file;
        r.clock.advance(0.5);
        r.sys.write(std::string("class/drm/") + file, "2100\n");  // 500 of 500 ms
        // Measured from the previous read, not from the lookup: 500 ms of standby in 500 ms is no
        // load. Counted from the lookup it would be 1100 of 1500 ms, or about 27 percent.
        EXPECT_EQ(r.utilization(h), StatisticValue{0.0}) << file;
    }
}

TEST(DrmAcceleratorRegistry, IntelPublishesNothingOverTooShortASpanOrABackwardCounter) {
    Registry r;
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "1000\n");
    AcceleratorRegistry& reg = r.make();
    const AcceleratorHandle h = reg.lookup("Accel");
    // One millisecond is too short to judge a counter that moves in whole milliseconds: it has not
    // changed, and taken literally that would mean full load.
    r.clock.advance(0.001);
    const auto tooSoon = reg.performanceStatistics(h);
    ASSERT_TRUE(tooSoon) << "the accelerator is there, it just has no figure yet";
    EXPECT_FALSE(tooSoon->count(kKey));
    r.clock.advance(1);
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "10\n");
    // The counter fell from 1000 to 10, so no difference can be formed, but the new value is kept
    // as the next starting point.
    EXPECT_EQ(r.utilization(h), std::nullopt);
    r.clock.advance(1);
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "510\n");
    // From 10 to 510 is 500 ms of standby in 1000 ms. Had 1000 stayed the starting point, this
    // reading would count as backward too.
    EXPECT_EQ(r.utilization(h), StatisticValue{50.0}) << "measured from the backward reading";
}

TEST(DrmAcceleratorRegistry, IntelPublishesNothingAfterALongPause) {
    Registry r;
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "0\n");
    AcceleratorRegistry& reg = r.make();
    const AcceleratorHandle h = reg.lookup("Accel");
    r.clock.advance(60);
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "30000\n");
    // The numbers alone would give 50 percent, 30000 ms of standby in 60000 ms; the length of the
    // span is what rules the figure out.
    EXPECT_EQ(r.utilization(h), std::nullopt) << "a minute's average is not the current load";
    r.clock.advance(1);
    r.sys.write("class/drm/card0/gt/gt0/rc6_residency_ms", "30750\n");
    // The refused reading still became the starting point: 750 ms of standby in 1000 ms leaves 25
    // percent. Measured from the lookup it would be close to 50.
    EXPECT_EQ(r.utilization(h), StatisticValue{25.0});
}

TEST(DrmAcceleratorRegistry, SuspendedAmdCardIsIdleWithoutBeingRead) {
    Registry r;
    r.sys.write("class/drm/card0/device/power/runtime_status", "suspended\n");
    // Reading the counter of a suspended card would wake it; this one could not even be read.
    r.sys.write("class/drm/card0/device/gpu_busy_percent", "not read\n");
    AcceleratorRegistry& reg = r.make();
    // A counter without a number would normally make the lookup pass this card over, so a handle
    // here shows that the power state is consulted first.
    const AcceleratorHandle h = reg.lookup("Accel");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(r.utilization(h), StatisticValue{std::int64_t{0}});
    r.sys.write("class/drm/card0/device/power/runtime_status", "active\n");
    r.sys.write("class/drm/card0/device/gpu_busy_percent", "64\n");
    // The same handle follows the card out of suspend, because the power state is looked at again
    // on a later read.
    EXPECT_EQ(r.utilization(h), StatisticValue{std::int64_t{64}});
}

TEST(DrmAcceleratorRegistry, NvidiaCardsUseTheLibrary) {
    Registry r;
    r.sys.makeDirectory("bus/pci/drivers/nvidia");
    r.sys.makeDirectory("class/drm/card0/device");
    // A relative link is resolved from the directory that holds it, so four steps up from
    // card0/device reach the top of the temporary tree. The link's target ends in nvidia, and that
    // is how the driver is known.
    r.sys.link("class/drm/card0/device/driver", "../../../../bus/pci/drivers/nvidia");
    r.sys.makeDirectory("class/drm/card1/device");
    r.sys.link("class/drm/card1/device/driver", "../../../../bus/pci/drivers/nvidia");
    r.nvml.utilizationByIndex = {{1, 12}};  // device 0 cannot report, device 1 can
    AcceleratorRegistry& reg = r.make();
    const AcceleratorHandle h = reg.lookup("Accel");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(r.utilization(h), StatisticValue{std::int64_t{12}});
    r.nvml.utilizationByIndex[1] = 90;
    // Comes through the handle obtained earlier, so the library is asked again on each read.
    EXPECT_EQ(r.utilization(h), StatisticValue{std::int64_t{90}});
    r.nvml.utilizationByIndex.erase(1);
    // The whole result is empty here, unlike an Intel card without a figure, which still answers
    // with the key left out.
    EXPECT_FALSE(reg.performanceStatistics(h)) << "a device that stopped answering";
}

TEST(DrmAcceleratorRegistry, LibraryIsLoadedOnceAndOnlyWhenItWorks) {
    struct Case {
        const char* what;
        bool installed, initializes;
    } cases[] = {{"not installed", false, true}, {"does not initialize", true, false}};
    for (const Case& c : cases) {
        Registry r;
        r.nvml.installed = c.installed;
        r.nvml.initializes = c.initializes;
        // A device is ready to report 50, so the zero handles below can only come from the library
        // failing to load or to initialize.
        r.nvml.utilizationByIndex = {{0, 50}};
        AcceleratorRegistry& reg = r.make();
        EXPECT_EQ(reg.lookup("Accel"), 0u) << c.what;
        EXPECT_EQ(reg.lookup("Accel"), 0u) << c.what;
        // Two lookups make one attempt, so a failure is remembered and not tried again. An attempt
        // counts even when the library is not installed.
        EXPECT_EQ(r.nvml.loads, 1) << c.what;
    }
}

TEST(DrmAcceleratorRegistry, HandlesAnswerUntilReleasedOrUnreadable) {
    Registry r;
    r.sys.write("class/drm/card0/device/gpu_busy_percent", "20\n");
    AcceleratorRegistry& reg = r.make();
    EXPECT_EQ(reg.lookup("SomethingElse"), 0u);
    const AcceleratorHandle a = reg.lookup("Accel");
    const AcceleratorHandle b = reg.lookup("Accel");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Each lookup gives a handle of its own, even for the same card, so releasing one must leave
    // the other working.
    EXPECT_NE(a, b);
    r.sys.write("class/drm/card0/device/gpu_busy_percent", "21\n");
    EXPECT_EQ(r.utilization(a), StatisticValue{std::int64_t{21}}) << "read afresh on every call";
    reg.release(a);
    EXPECT_FALSE(reg.performanceStatistics(a));
    EXPECT_TRUE(reg.performanceStatistics(b));
    r.sys.write("class/drm/card0/device/gpu_busy_percent", "");
    EXPECT_FALSE(reg.performanceStatistics(b)) << "a counter that no longer reads";
}

// The name is normally the vendor followed by the driver, and an unknown vendor leaves the driver
// alone. NVML is asked only when the card uses the nvidia driver or there is no card at all; under
// nouveau the fake's name would show up in the result if it were asked. In the ordering case card1
// is written first, so the order of creation cannot produce the right answer.
TEST(GraphicsDeviceName, NamesTheFirstCardByItsSource) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative to class/drm
        std::vector<std::pair<std::string, std::string>> driverLinks;  // card -> driver name
        std::map<unsigned, std::string> nvmlNames;
        std::optional<std::string> name;
    } cases[] = {
        {"no card, no NVML", {}, {}, {}, std::nullopt},
        {"Intel vendor and driver",
         {{"card0/device/vendor", "0x8086\n"}},
         {{"card0", "i915"}},
         {},
         "Intel i915"},
        {"the first card in number order",
         {{"card1/device/vendor", "0x1002\n"}, {"card0/device/vendor", "0x8086\n"}},
         {{"card1", "amdgpu"}, {"card0", "xe"}},
         {},
         "Intel xe"},
        {"unknown vendor: the driver alone",
         {{"card0/device/vendor", "0xabcd\n"}},
         {{"card0", "asahi"}},
         {},
         "asahi"},
        {"NVIDIA's driver: NVML's name",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nvidia"}},
         {{0, "NVIDIA GeForce RTX 3060"}},
         "NVIDIA GeForce RTX 3060"},
        {"NVIDIA without a name from NVML",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nvidia"}},
         {},
         "NVIDIA nvidia"},
        {"no card but NVML (no modesetting)", {}, {}, {{0, "Tesla T4"}}, "Tesla T4"},
        {"nouveau is not asked through NVML",
         {{"card0/device/vendor", "0x10de\n"}},
         {{"card0", "nouveau"}},
         {{0, "never asked"}},
         "NVIDIA nouveau"},
    };
    for (const Case& c : cases) {
        TempDir sys;
        // Makes the directory exist in the cases without cards too, so they test an empty list of
        // cards and not a missing one.
        sys.makeDirectory("class/drm");
        for (const auto& [file, text] : c.files)
            sys.write("class/drm/" + file, text);
        for (const auto& [card, driver] : c.driverLinks) {
            sys.makeDirectory("bus/drivers/" + driver);
            // This link is absolute, unlike the relative ones in the NVIDIA test above. The last
            // part of its target is what the name is built from.
            sys.link("class/drm/" + card + "/device/driver", sys.path().string() + "/bus/drivers/" + driver);
        }
        FakeNvmlState nvml;
        for (const auto& [index, name] : c.nvmlNames) {
            // Enters the device in both of the fake's maps under one index, with a load of 0 that
            // this test never reads.
            nvml.utilizationByIndex[index] = 0;
            nvml.nameByIndex[index] = name;
        }
        EXPECT_EQ(graphicsDeviceName(sys.path().string(), nvml.loader()), c.name) << c.what;
    }
}

}  // namespace
}  // namespace lm
