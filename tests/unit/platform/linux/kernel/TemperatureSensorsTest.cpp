/*
 * Lays out hwmon devices and thermal zones in a temporary sysfs tree and checks which sensor is
 * picked as the processor's, and what it reads. The helpers write the files, the reader is built
 * on the finished tree, and read() gives degrees Celsius with a critical mark, or nothing. The
 * table covers the choice between drivers, channels and zones. Later tests keep one reader while
 * its files change or vanish, and the last one covers the channel choice used for graphics
 * drivers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kernel/TemperatureSensors.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::TempDir;

// One temperature channel of a hwmon device as the kernel lays it out.
struct Channel {
    int number;
    const char* label;  // none for drivers that publish no labels
    // Kept as text so that a case can also write something that isn't a number, such as "N/A".
    const char* millidegrees;
    // Null writes no crit file. The expected critical mark is then 95.
    const char* crit = nullptr;
};

// The entry is only the folder's name; the driver is known by the content of its name file. An
// empty channel list leaves a device with a name and no sensors.
void hwmon(const TempDir& sys, const std::string& entry, const std::string& name,
           const std::vector<Channel>& channels) {
    const std::string dir = "class/hwmon/" + entry + "/";
    sys.write(dir + "name", name + "\n");
    for (const Channel& c : channels) {
        const std::string prefix = dir + "temp" + std::to_string(c.number) + "_";
        sys.write(prefix + "input", std::string(c.millidegrees) + "\n");
        if (c.label)
            sys.write(prefix + "label", std::string(c.label) + "\n");
        if (c.crit)
            sys.write(prefix + "crit", std::string(c.crit) + "\n");
    }
}

// Each zone gets a passive trip point at 20 degrees ahead of the optional critical one. A reader
// that took the first trip point without looking at its type would report 20 as the critical mark.
void zone(const TempDir& sys, int number, const std::string& type, const char* millidegrees,
          const char* criticalTrip = nullptr) {
    const std::string dir = "class/thermal/thermal_zone" + std::to_string(number) + "/";
    sys.write(dir + "type", type + "\n");
    sys.write(dir + "temp", std::string(millidegrees) + "\n");
    sys.write(dir + "trip_point_0_type", "passive\n");
    sys.write(dir + "trip_point_0_temp", "20000\n");
    if (criticalTrip) {
        sys.write(dir + "trip_point_1_type", "critical\n");
        sys.write(dir + "trip_point_1_temp", std::string(criticalTrip) + "\n");
    }
}

// Sensors other than the processor's, present on most machines beside it.
void bystanders(const TempDir& sys) {
    hwmon(sys, "hwmon0", "nvme", {{1, "Composite", "38850", "84850"}});
    hwmon(sys, "hwmon1", "acpitz", {{1, nullptr, "16800", "20800"}});
    hwmon(sys, "hwmon2", "iwlwifi_1", {{1, nullptr, "41000"}});
}

TEST(ProcessorTemperature, FoundByDriverAndChannelName) {
    struct Case {
        const char* what;
        // Takes the lambdas as well as the plain function bystanders, which serves as a case of
        // its own.
        std::function<void(const TempDir&)> build;
        std::optional<Temperature> expected;
    } cases[] = {
        {"k10temp on Zen 1: Tdie, not Tctl with its offset",
         [](const TempDir& s) {
             bystanders(s);
             // Tdie wins although Tctl has the lower channel number: 44500 millidegrees give 44.5,
             // not 71.5.
             hwmon(s, "hwmon5", "k10temp", {{1, "Tctl", "71500"}, {2, "Tdie", "44500"}});
         },
         Temperature{44.5, 95}},
        {"k10temp on Zen 3: Tctl beside the dies",
         [](const TempDir& s) {
             // Without a Tdie channel Tctl is the one to take; the Tccd channels are never a
             // substitute here.
             hwmon(s, "hwmon3", "k10temp",
                   {{1, "Tctl", "52125"}, {3, "Tccd1", "47000"}, {4, "Tccd2", "45000"}});
         },
         Temperature{52.125, 95}},
        {"zenpower",
         [](const TempDir& s) {
             // Tdie and Tctl read the same, so this case only shows that the hotter Tccd1, 51
             // degrees, isn't taken.
             hwmon(s, "hwmon1", "zenpower",
                   {{1, "Tdie", "49000"}, {2, "Tctl", "49000"}, {3, "Tccd1", "51000"}});
         },
         Temperature{49, 95}},
        {"coretemp: the package, with its critical mark",
         [](const TempDir& s) {
             bystanders(s);
             // The package is listed second and Core 1 is hotter at 60, so neither the order
             // written nor the highest value may decide, only the label.
             hwmon(s, "hwmon4", "coretemp",
                   {{2, "Core 0", "48000", "100000"},
                    {1, "Package id 0", "53000", "100000"},
                    {3, "Core 1", "60000", "100000"}});
         },
         Temperature{53, 100}},
        {"coretemp of the second socket is not taken for the package of the first",
         [](const TempDir& s) {
             // The first socket's package is on the higher hwmon number. Taking the first coretemp
             // device found would give 70 and 90 instead of 40 and 100.
             hwmon(s, "hwmon3", "coretemp", {{1, "Package id 1", "70000", "90000"}});
             hwmon(s, "hwmon4", "coretemp", {{1, "Package id 0", "40000", "100000"}});
         },
         Temperature{40, 100}},
        {"an ARM board's cpu_thermal, unlabelled",
         [](const TempDir& s) {
             hwmon(s, "hwmon0", "cpu_thermal", {{1, nullptr, "47236"}});
         },
         Temperature{47.236, 95}},
        {"AMD before Intel before ARM, whatever the numbers",
         [](const TempDir& s) {
             // The device numbers run against the expected order, so the driver name has to rank
             // before the number.
             hwmon(s, "hwmon0", "cpu_thermal", {{1, nullptr, "30000"}});
             hwmon(s, "hwmon1", "coretemp", {{1, "Package id 0", "40000"}});
             hwmon(s, "hwmon2", "k10temp", {{1, "Tctl", "50000"}});
         },
         Temperature{50, 95}},
        {"no processor hwmon: the package thermal zone before ACPI's",
         [](const TempDir& s) {
             bystanders(s);
             zone(s, 0, "acpitz", "27800", "105000");
             zone(s, 1, "INT3400 Thermal", "20000");
             // This zone has the highest number and no critical trip point, so 95 is expected. The
             // 105 of ACPI's zone must not be carried over to it.
             zone(s, 2, "x86_pkg_temp", "52000");
         },
         Temperature{52, 95}},
        {"ACPI's zone, with its critical trip point",
         [](const TempDir& s) {
             zone(s, 0, "iwlwifi_1", "41000");
             zone(s, 3, "acpitz", "27800", "105000");
         },
         Temperature{27.8, 105}},
        {"an unreadable processor sensor: the next that reads",
         [](const TempDir& s) {
             hwmon(s, "hwmon0", "k10temp", {});
             // A directory can be opened for reading but not read, so the sensor is found by its
             // label and fails only when its value is asked for. The search has to go on to the
             // thermal zone.
             s.makeDirectory("class/hwmon/hwmon0/temp1_input");  // reading gives EISDIR
             s.write("class/hwmon/hwmon0/temp1_label", "Tctl\n");
             zone(s, 0, "acpitz", "30000");
         },
         Temperature{30, 95}},
        {"a sensor that holds no number is passed over",
         [](const TempDir& s) {
             hwmon(s, "hwmon0", "coretemp", {{1, "Package id 0", "N/A"}});
             hwmon(s, "hwmon1", "cpu_thermal", {{1, nullptr, "33000"}});
         },
         Temperature{33, 95}},
        {"only other sensors", bystanders, std::nullopt},
        {"no hwmon or thermal class at all", [](const TempDir&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets an empty tree of its own, and the reader is made only after the files are
        // in place.
        TempDir sys;
        c.build(sys);
        ProcessorTemperature reader(sys.path().string());
        const std::optional<Temperature> t = reader.read();
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.what;
        if (!t)
            continue;
        // Values such as 47.236 have no exact binary form, so the comparison allows the last few
        // bits to differ.
        EXPECT_DOUBLE_EQ(t->celsius, c.expected->celsius) << c.what;
        EXPECT_DOUBLE_EQ(t->critical, c.expected->critical) << c.what;
    }
}

// The file is kept open and read again: each read gives the temperature of that moment.
TEST(ProcessorTemperature, EachReadIsFresh) {
    TempDir sys;
    hwmon(sys, "hwmon2", "coretemp", {{1, "Package id 0", "40000"}});
    ProcessorTemperature reader(sys.path().string());
    ASSERT_EQ(reader.read()->celsius, 40);
    sys.write("class/hwmon/hwmon2/temp1_input", "41500\n");
    EXPECT_EQ(reader.read()->celsius, 41.5);
    sys.write("class/hwmon/hwmon2/temp1_input", "garbage\n");
    // A bad value gives nothing for that one read. The same reader gives 42 below, once the file
    // holds a number again.
    EXPECT_FALSE(reader.read());
    sys.write("class/hwmon/hwmon2/temp1_input", "42000\n");
    EXPECT_EQ(reader.read()->celsius, 42);
}

// A driver unloaded between two samples: no value, not the last one; when it comes back
// under another number it is found again by its name.
TEST(ProcessorTemperature, ASensorThatVanishesGivesNoValueAndIsFoundAgain) {
    TempDir sys;
    hwmon(sys, "hwmon1", "nvme", {{1, "Composite", "38000"}});
    hwmon(sys, "hwmon3", "k10temp", {{1, "Tctl", "61000"}});
    ProcessorTemperature reader(sys.path().string());
    ASSERT_EQ(reader.read()->celsius, 61);

    sys.remove("class/hwmon/hwmon3");
    // Read twice, because the second call starts from a reader that has already lost its sensor.
    // The nvme device is still there and must not be taken in its place.
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.read());

    // The driver comes back as hwmon4, not hwmon3, so reopening the old path would not find it.
    hwmon(sys, "hwmon4", "k10temp", {{1, "Tctl", "55000"}});
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.read()->celsius, 55);
}

// The hwmon channel chooser for graphics drivers: the die's channel by label, else the first.
TEST(HwmonTemperature, PreferredLabelThenLowestChannel) {
    TempDir sys;
    hwmon(
        sys, "amdgpu", "amdgpu",
        {{1, "edge", "45000", "100000"}, {2, "junction", "47000", "110000"}, {3, "mem", "50000"}});
    hwmon(sys, "xe", "xe", {{3, "vram", "49000"}, {2, "pkg", "43000"}});
    // Neither channel has a label, so the lowest number decides, compared as a number: as text,
    // temp10 would sort before temp2. The critical mark of 90 comes from the chosen channel 2.
    hwmon(sys, "nouveau", "nouveau", {{10, nullptr, "35000"}, {2, nullptr, "39000", "90000"}});
    // One list serves different drivers: edge matches amdgpu and pkg matches xe. In xe the pkg
    // channel has no crit file, hence the 95 below.
    const std::vector<std::string_view> labels = {"edge", "pkg"};
    struct Case {
        const char* dir;
        double celsius;
        double critical;
    } cases[] = {{"amdgpu", 45, 100}, {"xe", 43, 95}, {"nouveau", 39, 90}};
    for (const Case& c : cases) {
        auto sensor = openHwmonTemperature(sys.file(std::string("class/hwmon/") + c.dir), labels);
        ASSERT_TRUE(sensor) << c.dir;
        const auto t = sensor->read();
        ASSERT_TRUE(t) << c.dir;
        EXPECT_EQ(t->celsius, c.celsius) << c.dir;
        EXPECT_EQ(t->critical, c.critical) << c.dir;
    }
    EXPECT_FALSE(openHwmonTemperature(sys.file("class/hwmon/none"), labels));
}

}  // namespace
}  // namespace lm
