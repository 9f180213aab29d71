#include "sampling/Fmt.h"

#include <array>
#include <cmath>

#include "sampling/NumberText.h"

namespace lm::Fmt {

RateText rate(double bytesPerSecond) {
    static constexpr std::array<const char*, 4> kUnits{"B/s", "KB/s", "MB/s", "GB/s"};
    double v = bytesPerSecond >= 0 ? bytesPerSecond : 0;  // NaN fails the test too
    std::size_t k = 0;
    while (k < 3 && v >= 1024) {
        v /= 1024;
        ++k;
    }
    int decimals = v < 10 ? 1 : 0;
    return {text::fixedComma(v, decimals), kUnits[k]};
}

namespace {
std::string compactRate(double bytesPerSecond) {
    RateText r = rate(bytesPerSecond);
    std::string unit = r.unit;
    for (auto pos = unit.find("/s"); pos != std::string::npos; pos = unit.find("/s")) {
        unit.erase(pos, 2);
    }
    return r.value + unit;
}
}  // namespace

std::string menuBar(const Metrics& m) {
    std::string cpu;
    if (!m.cpu) {
        cpu = "\u2013";
    } else if (!std::isfinite(*m.cpu)) {
        // The sampler clamps loads, so this is never produced; show it like an absent value.
        cpu = "\u2013";
    } else {
        cpu = std::to_string(text::roundHalfAway(*m.cpu * 100)) + "%";
    }
    return cpu + "  \u2193" + compactRate(m.down) + " \u2191" + compactRate(m.up);
}

}  // namespace lm::Fmt
