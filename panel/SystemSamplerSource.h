#pragma once

#include <memory>

#include "panel/MetricsSource.h"
#include "platform/GpuSource.h"
#include "platform/KernelCounters.h"
#include "sampling/SystemSampler.h"

namespace lm {

// A SystemSampler over this machine's kernel counters, graphics devices, monotonic clock and
// debug log, owning the parts it reads.
class MachineSampler {
  public:
    MachineSampler();

    SystemSampler& sampler() { return sampler_; }

  private:
    std::unique_ptr<KernelCounters> counters_;
    std::unique_ptr<GpuSource> gpus_;
    SystemSampler sampler_;
};

// This machine's SystemSampler as the panel's metrics source.
std::unique_ptr<MetricsSource> makeSystemSamplerSource();

}  // namespace lm
