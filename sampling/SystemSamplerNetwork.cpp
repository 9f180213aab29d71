// The network rate reader of SystemSampler.
#include "platform/Clock.h"
#include "sampling/SystemSampler.h"

namespace lm {

namespace {
// Rates are only measured over intervals strictly between these bounds (seconds).
constexpr double kMinInterval = 0.05;
constexpr double kMaxInterval = 10.0;

// The prefixes are ASCII, so testing them on the raw name bytes gives the same answer as
// testing them on the name decoded with invalid bytes replaced.
bool isIgnored(std::string_view name) {
    for (std::string_view prefix : SystemSampler::ignoredPrefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}
}  // namespace

bool SystemSampler::countsAsTraffic(const NetworkLink& link) {
    return link.up && !isIgnored(link.name());
}

std::pair<double, double> SystemSampler::networkRates(
    std::optional<std::span<const NetworkLink>> links) {
    if (!links)
        return {0, 0};
    std::uint64_t totalIn = 0;
    std::uint64_t totalOut = 0;
    for (const NetworkLink& link : *links) {
        if (!countsAsTraffic(link))
            continue;
        // Unsigned sums wrap modulo 2^64, which is what the totals are compared in.
        totalIn += link.receivedBytes;
        totalOut += link.sentBytes;
    }
    const double now = clock_.uptimeSeconds();
    const NetReading current{totalIn, totalOut, now};
    if (!prevNet_) {
        prevNet_ = current;
        return {0, 0};
    }
    const double dt = now - prevNet_->time;
    if (!(dt > kMinInterval && dt < kMaxInterval)) {
        prevNet_ = current;
        return {0, 0};
    }
    // Each direction on its own: a total that fell (a link went away) gives 0 for one sample.
    const std::uint64_t inDiff = totalIn >= prevNet_->inBytes ? totalIn - prevNet_->inBytes : 0;
    const std::uint64_t outDiff =
        totalOut >= prevNet_->outBytes ? totalOut - prevNet_->outBytes : 0;
    prevNet_ = current;
    return {static_cast<double>(inDiff) / dt, static_cast<double>(outDiff) / dt};
}

}  // namespace lm
