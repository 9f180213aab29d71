#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/UniqueFd.h"
#include "platform/linux/kernel/GraphicsCards.h"
#include "support/FakeNvml.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNvmlState;
using test::TempDir;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A DRM card as its driver lays it out under /sys/class/drm.
void card(const TempDir& sys, const std::string& entry, const std::string& driver,
          const std::string& powerState) {
    const std::string device = "class/drm/" + entry + "/device/";
    sys.link(device + "driver", "../../../../bus/pci/drivers/" + driver);
    sys.write(device + "power/runtime_status", powerState + "\n");
    sys.write("class/drm/" + entry + "-DP-1/status", "connected\n");  // a connector
}

void amdgpu(const TempDir& sys, const std::string& entry, const std::string& powerState,
            const char* edge, std::uint64_t vramUsed, std::uint64_t vramTotal) {
    card(sys, entry, "amdgpu", powerState);
    const std::string device = "class/drm/" + entry + "/device/";
    sys.write(device + "gpu_busy_percent", "12\n");
    sys.write(device + "mem_info_vram_used", std::to_string(vramUsed) + "\n");
    sys.write(device + "mem_info_vram_total", std::to_string(vramTotal) + "\n");
    const std::string hwmon = device + "hwmon/hwmon" + std::to_string(entry.back() - '0' + 4) + "/";
    sys.write(hwmon + "name", "amdgpu\n");
    sys.write(hwmon + "temp1_label", "edge\n");
    sys.write(hwmon + "temp1_input", std::string(edge) + "\n");
    sys.write(hwmon + "temp1_crit", "100000\n");
    sys.write(hwmon + "temp2_label", "junction\n");
    sys.write(hwmon + "temp2_input", "99000\n");
}

// An integrated Intel GPU: a hwmon with power and energy, no temperature, no memory of its own.
void i915(const TempDir& sys, const std::string& entry) {
    card(sys, entry, "i915", "active");
    const std::string device = "class/drm/" + entry + "/device/";
    sys.write(device + "hwmon/hwmon7/name", "i915\n");
    sys.write(device + "hwmon/hwmon7/energy1_input", "123456\n");
    sys.write("class/drm/" + entry + "/gt/gt0/rc6_residency_ms", "1000\n");
}

// Watches files and folders for any open or read; a read of a suspended card's files wakes it.
class AccessWatch {
  public:
    AccessWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    void watch(const std::string& path) {
        ASSERT_GE(::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN | IN_ACCESS), 0) << path;
    }
    // The events queued so far; they are queued while the reading call runs, so after it
    // returns they are all there.
    int events() {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

  private:
    UniqueFd fd_;
};

TEST(GraphicsCards, EveryCardWithItsReadings) {
    TempDir sys;
    FakeNvmlState nvml;
    nvml.installed = false;
    i915(sys, "card0");
    amdgpu(sys, "card1", "active", "45000", 1536 * kMiB, 8192 * kMiB);
    GraphicsCards cards(sys.path().string(), nvml.loader());
    const auto states = cards.read();
    ASSERT_EQ(states.size(), 2u);  // connectors are not cards

    EXPECT_EQ(states[0].name, "i915");
    EXPECT_FALSE(states[0].asleep);
    EXPECT_FALSE(states[0].temperature);
    EXPECT_FALSE(states[0].memoryUsed);
    EXPECT_FALSE(states[0].memoryInstalled);

    EXPECT_EQ(states[1].name, "amdgpu");
    EXPECT_FALSE(states[1].asleep);
    ASSERT_TRUE(states[1].temperature);
    EXPECT_EQ(states[1].temperature->celsius, 45);  // the edge, not the hotter junction
    EXPECT_EQ(states[1].temperature->critical, 100);
    EXPECT_EQ(states[1].memoryUsed, 1536 * kMiB);
    EXPECT_EQ(states[1].memoryInstalled, 8192 * kMiB);

    sys.write("class/drm/card1/device/mem_info_vram_used", std::to_string(2048 * kMiB) + "\n");
    sys.write("class/drm/card1/device/hwmon/hwmon5/temp1_input", "51000\n");
    const auto again = cards.read();
    EXPECT_EQ(again[1].memoryUsed, 2048 * kMiB);
    EXPECT_EQ(again[1].temperature->celsius, 51);
}

// A hybrid laptop: the integrated card shows, the discrete one sleeps. Its busy, memory and
// sensor files are never touched (each read would wake it); when it wakes up it is read.
TEST(GraphicsCards, ASuspendedCardIsAsleepAndNeverRead) {
    TempDir sys;
    FakeNvmlState nvml;
    amdgpu(sys, "card0", "active", "40000", 512 * kMiB, 2048 * kMiB);
    amdgpu(sys, "card1", "suspended", "45000", 0, 8192 * kMiB);
    AccessWatch watch;
    watch.watch(sys.file("class/drm/card1/device"));
    watch.watch(sys.file("class/drm/card1/device/hwmon/hwmon5"));
    GraphicsCards cards(sys.path().string(), nvml.loader());
    for (int sample = 0; sample < 3; ++sample) {
        const auto states = cards.read();
        ASSERT_EQ(states.size(), 2u);
        EXPECT_FALSE(states[0].asleep);
        EXPECT_EQ(states[0].memoryUsed, 512 * kMiB);
        EXPECT_TRUE(states[1].asleep);
        EXPECT_FALSE(states[1].temperature);
        EXPECT_FALSE(states[1].memoryUsed);
        EXPECT_FALSE(states[1].memoryInstalled);
    }
    EXPECT_EQ(watch.events(), 0);

    sys.write("class/drm/card1/device/power/runtime_status", "active\n");
    const auto awake = cards.read();
    EXPECT_FALSE(awake[1].asleep);
    EXPECT_EQ(awake[1].memoryInstalled, 8192 * kMiB);
    EXPECT_EQ(awake[1].temperature->celsius, 45);
    EXPECT_GT(watch.events(), 0);
}

// A card that goes to sleep while the details show: from then on nothing of it is read, and
// it shows no memory or temperature of before. The power states a card passes through.
TEST(GraphicsCards, ACardThatGoesToSleepIsNoLongerRead) {
    for (const char* state : {"suspended", "suspending", "resuming", "error"}) {
        TempDir sys;
        FakeNvmlState nvml;
        amdgpu(sys, "card0", "active", "40000", 512 * kMiB, 2048 * kMiB);
        GraphicsCards cards(sys.path().string(), nvml.loader());
        ASSERT_EQ(cards.read()[0].memoryUsed, 512 * kMiB);

        AccessWatch watch;
        watch.watch(sys.file("class/drm/card0/device"));
        watch.watch(sys.file("class/drm/card0/device/hwmon/hwmon4"));
        sys.write("class/drm/card0/device/power/runtime_status", std::string(state) + "\n");
        const auto states = cards.read();
        EXPECT_TRUE(states[0].asleep) << state;
        EXPECT_FALSE(states[0].temperature) << state;
        EXPECT_FALSE(states[0].memoryUsed) << state;
        EXPECT_EQ(watch.events(), 0) << state;
    }
}

// Runtime power management that is off ("unsupported") or absent leaves the device powered:
// it is read. A card whose power file cannot be read any more is gone, not read.
TEST(GraphicsCards, PowerStatesThatAreAwake) {
    TempDir sys;
    FakeNvmlState nvml;
    amdgpu(sys, "card0", "unsupported", "40000", 1 * kMiB, 2 * kMiB);
    amdgpu(sys, "card1", "active", "41000", 1 * kMiB, 2 * kMiB);
    sys.remove("class/drm/card1/device/power");
    GraphicsCards cards(sys.path().string(), nvml.loader());
    const auto states = cards.read();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_FALSE(states[0].asleep);
    EXPECT_EQ(states[0].temperature->celsius, 40);
    EXPECT_FALSE(states[1].asleep);
    EXPECT_EQ(states[1].temperature->celsius, 41);
}

TEST(GraphicsCards, UnreadableFilesGiveNoValue) {
    TempDir sys;
    FakeNvmlState nvml;
    amdgpu(sys, "card0", "active", "40000", 1 * kMiB, 2 * kMiB);
    // Reading a folder fails (EISDIR) also for root, like a sysfs attribute that errors.
    sys.remove("class/drm/card0/device/mem_info_vram_used");
    sys.makeDirectory("class/drm/card0/device/mem_info_vram_used");
    sys.write("class/drm/card0/device/mem_info_vram_total", "lots\n");
    GraphicsCards cards(sys.path().string(), nvml.loader());
    const auto states = cards.read();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].memoryUsed);
    EXPECT_FALSE(states[0].memoryInstalled);
    EXPECT_EQ(states[0].temperature->celsius, 40);
}

// NVIDIA's driver: a DRM card only with its modesetting module; NVML answers for it, in the
// cards' order, and is not asked about a card that sleeps (asking wakes it).
TEST(GraphicsCards, NvidiaThroughItsLibrary) {
    TempDir sys;
    FakeNvmlState nvml;
    nvml.utilizationByIndex = {{0, 10}, {1, 20}};
    nvml.nameByIndex = {{0, "NVIDIA GeForce RTX 3060"}, {1, "NVIDIA RTX A2000"}};
    nvml.temperatureByIndex = {{0, 55}, {1, 66}};
    nvml.memoryByIndex = {{0, {3 * 1024 * kMiB, 12 * 1024 * kMiB}}, {1, {kMiB, 6 * 1024 * kMiB}}};
    i915(sys, "card0");
    card(sys, "card1", "nvidia", "active");
    card(sys, "card2", "nvidia", "suspended");
    GraphicsCards cards(sys.path().string(), nvml.loader());
    auto states = cards.read();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].name, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(states[1].temperature->celsius, 55);
    EXPECT_EQ(states[1].temperature->critical, 95);  // the fake knows no slowdown mark
    EXPECT_EQ(states[1].memoryUsed, 3 * 1024 * kMiB);
    EXPECT_EQ(states[1].memoryInstalled, 12 * 1024 * kMiB);
    EXPECT_TRUE(states[2].asleep);
    EXPECT_EQ(states[2].name, "nvidia");
    EXPECT_FALSE(states[2].temperature);

    // The first card goes to sleep: the library is not asked about either any more.
    sys.write("class/drm/card1/device/power/runtime_status", "suspended\n");
    const int calls = nvml.calls;
    states = cards.read();
    EXPECT_TRUE(states[1].asleep);
    EXPECT_FALSE(states[1].temperature);
    EXPECT_EQ(nvml.calls, calls);
}

TEST(GraphicsCards, NvidiaWithoutADrmCardAndTheLibraryStub) {
    TempDir sys;
    TempDir driver;  // stands for /proc/driver/nvidia
    GraphicsCards cards(sys.path().string(),
                        [&] { return loadNvml(LM_NVML_STUB, driver.path().string()); });
    const auto states = cards.read();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].name, std::string(95, 'N'));
    EXPECT_FALSE(states[0].asleep);
    ASSERT_TRUE(states[0].temperature);
    EXPECT_EQ(states[0].temperature->celsius, 61);
    EXPECT_EQ(states[0].temperature->critical, 93);
    EXPECT_EQ(states[0].memoryUsed, 3 * 1024 * kMiB);
    EXPECT_EQ(states[0].memoryInstalled, 12 * 1024 * kMiB);
}

TEST(GraphicsCards, NoCardsAndNoLibrary) {
    TempDir sys;
    FakeNvmlState nvml;
    nvml.installed = false;
    GraphicsCards cards(sys.path().string(), nvml.loader());
    EXPECT_TRUE(cards.read().empty());
    EXPECT_TRUE(cards.read().empty());
    EXPECT_EQ(nvml.loads, 1);
}

}  // namespace
}  // namespace lm
