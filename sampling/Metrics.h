#pragma once

#include <cstdint>
#include <optional>

#include "sampling/Details.h"

namespace lm {

// One sample of the machine's load. Loads are fractions from 0 to 1; absent when unreadable.
struct Metrics {
    std::optional<double> cpu;
    std::optional<double> gpu;
    std::uint64_t ramUsed = 0;
    std::uint64_t ramTotal = 0;
    double down = 0;                                // bytes received per second
    double up = 0;                                  // bytes sent per second
    std::optional<Details> details = std::nullopt;  // only while the details are shown

    // Field by field; present floating values compare as doubles, so NaN never equals itself.
    friend bool operator==(const Metrics& a, const Metrics& b) {
        return a.cpu == b.cpu && a.gpu == b.gpu && a.ramUsed == b.ramUsed &&
               a.ramTotal == b.ramTotal && a.down == b.down && a.up == b.up &&
               a.details == b.details;
    }
};

}  // namespace lm
