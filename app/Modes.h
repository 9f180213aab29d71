#pragma once

#include <string>

#include "platform/SingleInstance.h"

// The command-line modes. Each ends the process with its own exit status and never returns.
// The work of each lives in a testable function beside it that writes to text sinks and
// returns the status; these wrappers only pick the process's sinks and exit.
namespace lm {

[[noreturn]] void runSnapshot(const std::string& path);
[[noreturn]] void runLoginItemCheck(bool registerItem);
[[noreturn]] void runBench();
[[noreturn]] void runSample(double seconds);
[[noreturn]] void runHelp();
[[noreturn]] void runVersion();
[[noreturn]] void runMissingValue(const std::string& flag);
[[noreturn]] void runRemote(RemoteCommand command);
[[noreturn]] void runSetNotch(const std::string& value);

// The mode's status once its output is written: 1 when a line of it could not be written (a
// full disk, a closed pipe), so that a script never takes a lost result for a good one.
inline int outputStatus(bool written, int status) {
    return written ? status : 1;
}

}  // namespace lm
