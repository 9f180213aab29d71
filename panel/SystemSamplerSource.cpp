#include "panel/SystemSamplerSource.h"

#include "platform/Clock.h"
#include "platform/Log.h"

namespace lm {

MachineSampler::MachineSampler()
    : counters_(makeSystemKernelCounters()),
      gpus_(makeSystemGpuSource()),
      sampler_(*counters_, *gpus_, systemClock(), systemLog()) {}

namespace {

class SystemSamplerSource final : public MetricsSource {
  public:
    Metrics sample() override { return machine_.sampler().sample(); }
    void resetGpuFailures() override { machine_.sampler().resetGpuFailures(); }

  private:
    MachineSampler machine_;
};

}  // namespace

std::unique_ptr<MetricsSource> makeSystemSamplerSource() {
    return std::make_unique<SystemSamplerSource>();
}

}  // namespace lm
