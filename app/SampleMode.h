#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"
#include "sampling/Metrics.h"

namespace lm {

class Clock;
class SystemSampler;

inline constexpr std::string_view kSampleHeader =
    "Zeit   CPU    GPU    RAM            DOWN        UP         Kosten";
// Appended to the header and each row with --details.
inline constexpr std::string_view kDetailHeader =
    "     CPU-Temp GPU-Temp VRAM         Swap      Druck   Netz (seit Start)   Kerne";

// "27,0%" for a present load fraction, the five-character dash text when absent.
std::string percentText(std::optional<double> fraction);

// "Chip: <name> · <count> Kerne".
std::string sampleChipLine(std::string_view chipName, std::int64_t cpuCount);

// One row of the table: the row counter, the sample's values and what the sample cost.
std::string sampleRow(double elapsed, const Metrics& m, double costMilliseconds);

// The detail columns of a row: temperatures, the main GPU's memory, swap, memory pressure,
// the busiest link with the bytes since the table began, a strip of per-core loads, and the
// other graphics devices. A value past its critical mark ends in "!".
std::string detailColumns(const Details& d);

// Blocks the calling thread for the given number of seconds.
using SleepFunction = std::function<void(double seconds)>;

// Prints the chip line, the header and one row a second while the row counter is below
// `seconds`, with the detail columns when `details` is set; returns the exit status.
int writeSampleTable(double seconds, SystemSampler& sampler, const Clock& clock,
                     const SleepFunction& sleep, TextSink& out, bool details = false);

}  // namespace lm
