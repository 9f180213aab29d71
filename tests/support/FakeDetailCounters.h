#pragma once

#include <vector>

#include "platform/DetailCounters.h"

namespace lm::test {

// Detail readings a test sets by hand; counts every reading, so a test can tell that none
// happened.
class FakeDetailCounters final : public DetailCounters {
  public:
    std::optional<std::vector<CoreTicks>> cores = std::vector<CoreTicks>{};
    std::optional<Temperature> cpuTemperature;
    std::vector<GraphicsCardState> cards;
    std::optional<std::uint64_t> swapUsed;
    std::optional<double> pressure;
    int reads = 0;

    std::optional<std::span<const CoreTicks>> coreTicks() override {
        ++reads;
        if (!cores)
            return std::nullopt;
        return std::span<const CoreTicks>(*cores);
    }
    std::optional<Temperature> processorTemperature() override {
        ++reads;
        return cpuTemperature;
    }
    std::span<const GraphicsCardState> graphicsCards() override {
        ++reads;
        return cards;
    }
    std::optional<std::uint64_t> swapUsedBytes() override {
        ++reads;
        return swapUsed;
    }
    std::optional<double> memoryPressure() override {
        ++reads;
        return pressure;
    }
};

}  // namespace lm::test
