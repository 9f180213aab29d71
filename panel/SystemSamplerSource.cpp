#include "panel/SystemSamplerSource.h"

#include "sampling/SystemSampler.h"

namespace lm {
namespace {

class SystemSamplerSource final : public MetricsSource {
  public:
    Metrics sample() override { return sampler_.sample(); }
    void resetGpuFailures() override { sampler_.resetGpuFailures(); }

  private:
    SystemSampler sampler_;
};

}  // namespace

std::unique_ptr<MetricsSource> makeSystemSamplerSource() {
    return std::make_unique<SystemSamplerSource>();
}

}  // namespace lm
