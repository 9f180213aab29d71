#pragma once

#include <memory>

#include "sampling/SystemSampler.h"
#include "support/FakeAcceleratorRegistry.h"
#include "support/FakeLog.h"
#include "support/FakeKernelCounters.h"
#include "support/SteppingClock.h"

namespace lm::test {

// A sampler over fakes; configure the fakes, then call make().
struct SamplerFixture {
    FakeKernelCounters counters;
    FakeAcceleratorRegistry registry;
    SteppingClock clock;
    test::FakeLog log;
    std::unique_ptr<SystemSampler> sampler;

    SystemSampler& make() {
        sampler = std::make_unique<SystemSampler>(counters, registry, clock, log);
        return *sampler;
    }
};

}  // namespace lm::test
