#pragma once

#include <span>
#include <vector>

#include "platform/DetailCounters.h"
#include "platform/KernelCounters.h"
#include "sampling/Details.h"

namespace lm {

// Turns the detail readings into Details: per-core loads from the differences of two
// readings, critical marks, the main GPU, the link that carries the traffic and the bytes
// since the mark. Keeps the previous readings, without allocating per processor or link
// once the first reading has sized them.
class DetailSampler {
  public:
    // Decides which links count as traffic (the same rule as the network rates).
    using LinkRule = bool (*)(const NetworkLink& link);

    DetailSampler(DetailCounters& counters, LinkRule counts);

    // The bytes since the mark start again from the next sample (the details were opened).
    void markStart() { markPending_ = true; }

    // `links` is this pass's listing of links (none when it could not be read); `now` the
    // monotonic time in seconds.
    Details sample(std::optional<std::span<const NetworkLink>> links, double now);

  private:
    void coreLoads(Details& d, double now);
    void graphics(Details& d);
    void network(Details& d, std::span<const NetworkLink> links);

    DetailCounters& counters_;
    LinkRule counts_;
    std::vector<CoreTicks> previousCores_;
    double previousCoresTime_ = 0;
    std::vector<NetworkLink> previousLinks_;
    std::vector<NetworkLink> markLinks_;  // each link's counts at the mark, or when first seen
    bool markPending_ = true;
    NetworkLink busiest_;  // the last link that carried the most traffic
};

}  // namespace lm
