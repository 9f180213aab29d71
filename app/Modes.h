#pragma once

#include <string>

// The command-line modes. Each ends the process with its own exit status and never returns.
// The work of each lives in a testable function beside it that writes to streams and
// returns the status; these wrappers only flush and exit.
namespace lm {

[[noreturn]] void runSnapshot(const std::string& path);
[[noreturn]] void runLoginItemCheck(bool registerItem);
[[noreturn]] void runBench();
[[noreturn]] void runSample(double seconds);

}  // namespace lm
