#pragma once

#include <memory>

#include "sampling/SystemSampler.h"
#include "support/FakeLog.h"
#include "support/FakeGpuSource.h"
#include "support/FakeKernelCounters.h"
#include "support/SteppingClock.h"

namespace lm::test {

// A sampler over fakes; configure the fakes, then call make().
struct SamplerFixture {
    FakeKernelCounters counters;
    FakeGpuSource gpus;
    SteppingClock clock;
    test::FakeLog log;
    std::unique_ptr<SystemSampler> sampler;

    SystemSampler& make() {
        sampler = std::make_unique<SystemSampler>(counters, gpus, clock, log);
        return *sampler;
    }
};

}  // namespace lm::test
