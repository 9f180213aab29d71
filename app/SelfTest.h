#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/OwnUsage.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"

namespace lm {

// What a self-test run needs from its surroundings.
struct SelfTestContext {
    MainQueue& mainQueue;
    const Clock& clock;
    std::function<OwnUsage()> usage;
    TextSink& output;  // one write a report line
    std::function<void(int status)> exitProcess;
};

// Reports the process's footprint and processor share every 5 s below `seconds` and once at
// `seconds`, then ends the process with status 0. Returns at once; the reports run on the
// main queue.
void runSelfTest(double seconds, const SelfTestContext& context);

// The run length of the switch's value: a whole-text number that is finite; otherwise none.
std::optional<double> selfTestSeconds(const std::optional<std::string>& value);

std::string selfTestIntermediateLine(double t, double footprintMB, double cpuPercent);
std::string selfTestFinalLine(double footprintMB, double cpuPercent, double wallSeconds);

}  // namespace lm
