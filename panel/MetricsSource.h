#pragma once

#include "sampling/Metrics.h"

namespace lm {

// The sampler as the panel uses it: only ever called on the sampler queue.
class MetricsSource {
  public:
    virtual ~MetricsSource() = default;
    virtual Metrics sample() = 0;
    // Gives a graphics reader that gave up after repeated failures a fresh chance.
    virtual void resetGpuFailures() = 0;
};

}  // namespace lm
