#pragma once

#include <string>

#include "platform/System.h"

// The command-line modes. Each ends the process with its own exit status and never returns.
// The work of each lives in a testable function beside it that writes to text sinks and
// returns the status; these wrappers only take the parts it needs from `system` and exit.
namespace lm {

[[noreturn]] void runSnapshot(const std::string& path, const System& system);
[[noreturn]] void runLoginItemCheck(bool registerItem, const System& system);
[[noreturn]] void runBench(const System& system);
[[noreturn]] void runSample(double seconds, bool details, const System& system);
[[noreturn]] void runHelp(const System& system);
[[noreturn]] void runVersion(const System& system);
[[noreturn]] void runMissingValue(const std::string& flag, const System& system);
[[noreturn]] void runRemote(RemoteCommand command, const System& system);
[[noreturn]] void runSetNotch(const std::string& value, const System& system);

// The mode's status once its output is written: 1 when a line of it could not be written (a
// full disk, a closed pipe), so that a script never takes a lost result for a good one.
inline int outputStatus(bool written, int status) {
    return written ? status : 1;
}

}  // namespace lm
