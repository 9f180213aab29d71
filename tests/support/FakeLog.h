#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace lm::test {

// Records what the code under test logs, each level apart.
class FakeLog final : public Log {
  public:
    void warning(std::string_view line) override { warnings.emplace_back(line); }
    void debug(std::string_view line) override { lines.emplace_back(line); }
    bool tracing() const override { return tracingOn; }
    // Every call, also those a real log drops while not tracing: a caller that measures
    // for nothing shows.
    void trace(std::string_view line) override { traced.emplace_back(line); }

    std::vector<std::string> warnings;
    std::vector<std::string> lines;   // the debug lines
    std::vector<std::string> traced;
    bool tracingOn = false;
};

}  // namespace lm::test
