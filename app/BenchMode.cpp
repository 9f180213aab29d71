/*
 * Measures what one sampler call costs and prints it as a single line. The averaging takes a plain
 * callback and a clock, so it knows nothing of the sampler; the mode then ends the process with
 * the status the write produced.
 */
#include "app/BenchMode.h"

#include <cstdlib>

#include "app/Modes.h"
#include "platform/Clock.h"
#include "sampling/NumberText.h"
#include "panel/SystemSamplerSource.h"
#include "sampling/SystemSampler.h"

namespace lm {
namespace {
constexpr int kWarmUpCalls = 10;
constexpr int kTimedCalls = 200;
}  // namespace

double meanSampleCostMilliseconds(const std::function<void()>& sampleOnce, const Clock& clock) {
    for (int i = 0; i < kWarmUpCalls; ++i)
        sampleOnce();
    const double t0 = clock.uptimeSeconds();
    for (int i = 0; i < kTimedCalls; ++i)
        sampleOnce();
    const double t1 = clock.uptimeSeconds();
    // Seconds for the whole run become milliseconds per call: 0.009 s over 200 calls gives 0.045.
    return (t1 - t0) / kTimedCalls * 1000;
}

std::string benchLine(double costMilliseconds) {
    return "sample(): " + text::fixed(costMilliseconds, 3) + " ms/op";
}

int writeBench(SystemSampler& sampler, const Clock& clock, TextSink& out) {
    const double cost = meanSampleCostMilliseconds([&] { (void)sampler.sample(); }, clock);
    return outputStatus(out.write(benchLine(cost) + "\n"), 0);
}

void runBench(const System& system) {
    int status = 0;
    {
        // The block destroys the sampler before std::exit, which does not unwind this stack frame.
        MachineSampler machine;
        status = writeBench(machine.sampler(), system.clock, system.out);
    }
    std::exit(status);
}

}  // namespace lm
