#pragma once

#include <string>

#include "sampling/Metrics.h"

namespace lm::Fmt {

struct RateText {
    std::string value;
    std::string unit;
};

// Bytes per second as a number text with a decimal comma and one of "B/s" .. "GB/s".
RateText rate(double bytesPerSecond);

// The compact status-bar readout ("12%  ↓1,5KB ↑512B").
std::string menuBar(const Metrics& m);

}  // namespace lm::Fmt
