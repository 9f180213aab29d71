#include "platform/linux/kernel/TemperatureSensors.h"

#include <array>

#include "platform/linux/kernel/DetailParsers.h"

namespace lm {
namespace {

// The processor drivers of hwmon, best first. A driver's preferred channels come first:
// k10temp's and zenpower's Tctl carries a fan-control offset on some models, Tdie does not;
// coretemp has one channel per core beside the package.
struct ProcessorDriver {
    std::string_view name;
    std::vector<std::string_view> labels;
};
const std::array<ProcessorDriver, 7>& processorDrivers() {
    static const std::array<ProcessorDriver, 7> drivers = {{
        {"k10temp", {"Tdie", "Tctl"}},
        {"zenpower", {"Tdie", "Tctl"}},
        {"coretemp", {"Package id 0"}},
        {"cpu_thermal", {}},  // Raspberry Pi and other boards' thermal zones under hwmon
        {"cpu0_thermal", {}},
        {"soc_thermal", {}},
        {"cpu-thermal", {}},
    }};
    return drivers;
}

// Thermal zone types, best first: the package sensor Intel's driver adds, then ACPI's.
constexpr std::array<std::string_view, 2> kZoneTypes = {"x86_pkg_temp", "acpitz"};

std::optional<double> readCelsius(const std::string& path) {
    const std::optional<std::string> text = readFirstLine(path);
    return text ? parseMillidegrees(*text) : std::nullopt;
}

// Opens `inputPath` and keeps it only when it reads as a temperature now.
std::optional<TemperatureSensor> openSensor(const std::string& inputPath, double critical) {
    std::optional<SysfsAttribute> input = SysfsAttribute::open(inputPath);
    if (!input)
        return std::nullopt;
    TemperatureSensor sensor(std::move(*input), critical);
    if (!sensor.read())
        return std::nullopt;
    return sensor;
}

}  // namespace

std::optional<Temperature> TemperatureSensor::read() {
    const std::optional<std::string_view> text = input_.read();
    if (!text)
        return std::nullopt;
    const std::optional<double> celsius = parseMillidegrees(*text);
    if (!celsius)
        return std::nullopt;
    return Temperature{*celsius, critical_};
}

std::optional<TemperatureSensor> openHwmonTemperature(
    const std::string& hwmonDir, const std::vector<std::string_view>& preferredLabels,
    bool orLowest) {
    const auto channels = numberedEntries(hwmonDir, "temp", "_input");
    std::vector<std::string> order;  // channel prefixes ("temp2_") in the order they are tried
    for (const std::string_view wanted : preferredLabels) {
        for (const auto& [number, input] : channels) {
            const std::string prefix = "temp" + std::to_string(number) + "_";
            if (readFirstLine(hwmonDir + "/" + prefix + "label") == wanted)
                order.push_back(prefix);
        }
    }
    if (orLowest) {
        for (const auto& [number, input] : channels)
            order.push_back("temp" + std::to_string(number) + "_");
    }
    for (const std::string& prefix : order) {
        const double critical =
            readCelsius(hwmonDir + "/" + prefix + "crit").value_or(Temperature::kDefaultCritical);
        if (auto sensor = openSensor(hwmonDir + "/" + prefix + "input", critical))
            return sensor;
    }
    return std::nullopt;
}

std::optional<Temperature> ProcessorTemperature::read() {
    // A machine without a sensor at the first read has none: it is not searched again on
    // every sample. One that had a sensor searches until it is back (a driver reloaded).
    if (!searched_ || lost_) {
        searched_ = true;
        sensor_ = find();
        lost_ = lost_ && !sensor_;
    }
    if (!sensor_)
        return std::nullopt;
    const std::optional<Temperature> t = sensor_->read();
    if (!t && sensor_->gone()) {
        sensor_.reset();
        lost_ = true;
    }
    return t;
}

std::optional<TemperatureSensor> ProcessorTemperature::find() const {
    if (auto sensor = findHwmon())
        return sensor;
    return findThermalZone();
}

std::optional<TemperatureSensor> ProcessorTemperature::findHwmon() const {
    const std::string hwmonDir = sysRoot_ + "/class/hwmon";
    const auto devices = numberedEntries(hwmonDir, "hwmon");
    std::vector<std::optional<std::string>> names;
    names.reserve(devices.size());
    for (const auto& [number, entry] : devices)
        names.push_back(readFirstLine(hwmonDir + "/" + entry + "/name"));
    for (const ProcessorDriver& driver : processorDrivers()) {
        // A labelled channel on any device of the driver first: coretemp has one device a
        // socket, and the first socket's package is the one shown.
        for (const bool orLowest : {false, true}) {
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (names[i] != driver.name)
                    continue;
                if (auto sensor = openHwmonTemperature(hwmonDir + "/" + devices[i].second,
                                                       driver.labels, orLowest))
                    return sensor;
            }
        }
    }
    return std::nullopt;
}

std::optional<TemperatureSensor> ProcessorTemperature::findThermalZone() const {
    const std::string thermalDir = sysRoot_ + "/class/thermal";
    const auto zones = numberedEntries(thermalDir, "thermal_zone");
    std::vector<std::optional<std::string>> types;
    types.reserve(zones.size());
    for (const auto& [number, entry] : zones)
        types.push_back(readFirstLine(thermalDir + "/" + entry + "/type"));
    for (const std::string_view type : kZoneTypes) {
        for (std::size_t i = 0; i < zones.size(); ++i) {
            if (types[i] != type)
                continue;
            const std::string zone = thermalDir + "/" + zones[i].second;
            // A zone's critical mark is its trip point of type "critical".
            double critical = Temperature::kDefaultCritical;
            for (const auto& [trip, typeFile] : numberedEntries(zone, "trip_point_", "_type")) {
                if (readFirstLine(zone + "/" + typeFile) != "critical")
                    continue;
                const std::string tempFile = "trip_point_" + std::to_string(trip) + "_temp";
                critical = readCelsius(zone + "/" + tempFile).value_or(critical);
                break;
            }
            if (auto sensor = openSensor(zone + "/temp", critical))
                return sensor;
        }
    }
    return std::nullopt;
}

}  // namespace lm
