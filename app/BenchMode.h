#pragma once

#include <functional>
#include <string>

#include "platform/Environment.h"

namespace lm {

class Clock;
class SystemSampler;

// Mean milliseconds of one call, over the timed calls after the warm-up calls.
double meanSampleCostMilliseconds(const std::function<void()>& sampleOnce, const Clock& clock);

// "sample(): 0.045 ms/op" (a point, three decimals).
std::string benchLine(double costMilliseconds);

// Measures the sampler and prints the one result line; returns the exit status.
int writeBench(SystemSampler& sampler, const Clock& clock, TextSink& out);

}  // namespace lm
