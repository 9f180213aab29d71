#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lm {

// A reading and whether it is past its critical mark (drawn and printed as a warning).
template <typename T>
struct Marked {
    T value{};
    bool critical = false;

    friend bool operator==(const Marked&, const Marked&) = default;
};

// One graphics device of the details.
struct GpuDetail {
    std::string name{};
    bool asleep = false;           // runtime-suspended: no other reading, shown as asleep
    std::optional<double> load{};  // 0 to 1
    std::optional<Marked<double>> temperature{};     // degrees Celsius
    std::optional<std::uint64_t> memoryUsed{};       // bytes
    std::optional<std::uint64_t> memoryInstalled{};  // bytes

    friend bool operator==(const GpuDetail&, const GpuDetail&) = default;
};

// What the details show beside the four values, sampled in the same pass as they are and
// only while the details are shown.
struct Details {
    static constexpr double kPressureCriticalPercent = 10;

    std::vector<double> coreLoads{};  // one 0-to-1 load a processor; empty until two readings
    std::optional<Marked<double>> cpuTemperature{};
    std::vector<GpuDetail> gpus{};                   // every device, in the system's order
    std::optional<std::size_t> mainGpu{};            // the busiest awake device, an index into gpus
    std::optional<std::uint64_t> swapUsed{};         // bytes
    std::optional<Marked<double>> memoryPressure{};  // percent of time some task waited
    std::string link{};  // the interface that carried the most traffic; empty without one
    std::uint64_t receivedSinceMark = 0;  // bytes since the details were opened
    std::uint64_t sentSinceMark = 0;

    friend bool operator==(const Details&, const Details&) = default;
};

}  // namespace lm
