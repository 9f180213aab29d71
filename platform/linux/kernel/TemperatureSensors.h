#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DetailCounters.h"
#include "platform/linux/kernel/SysfsAttribute.h"

namespace lm {

// One temperature channel, opened and kept: its input file and its critical mark, read once.
class TemperatureSensor {
  public:
    TemperatureSensor(SysfsAttribute input, double critical)
        : input_(std::move(input)), critical_(critical) {}

    // None when the file is gone or holds no temperature.
    std::optional<Temperature> read();
    bool gone() const { return input_.gone(); }

  private:
    SysfsAttribute input_;
    double critical_;
};

// The temperature channel of a hwmon folder: the first `preferredLabels` entry that a
// temp*_label names, else (with `orLowest`) the lowest-numbered temp*_input. Its critical
// mark is temp*_crit, else the default. None when the folder has no such channel that reads
// as a temperature.
std::optional<TemperatureSensor> openHwmonTemperature(
    const std::string& hwmonDir, const std::vector<std::string_view>& preferredLabels,
    bool orLowest = true);

// The processor's temperature sensor, found by the driver that publishes it, never by its
// number (hwmon numbers change between boots): AMD's k10temp and zenpower, Intel's
// coretemp package sensor, the SoC sensors of ARM boards, then a thermal zone of the
// package or of ACPI. Searched at the first read; searched again after the sensor is gone.
class ProcessorTemperature {
  public:
    explicit ProcessorTemperature(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

    std::optional<Temperature> read();

  private:
    std::optional<TemperatureSensor> find() const;
    std::optional<TemperatureSensor> findHwmon() const;
    std::optional<TemperatureSensor> findThermalZone() const;

    std::string sysRoot_;
    std::optional<TemperatureSensor> sensor_;
    bool searched_ = false;
    bool lost_ = false;  // a sensor was found and has gone away since
};

}  // namespace lm
