#pragma once

#include <string>

#include "platform/SingleInstance.h"

// The command-line modes. Each ends the process with its own exit status and never returns.
// The work of each lives in a testable function beside it that writes to streams and
// returns the status; these wrappers only flush and exit.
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

}  // namespace lm
