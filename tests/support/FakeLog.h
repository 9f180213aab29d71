#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace lm::test {

class FakeLog final : public Log {
  public:
    void warning(std::string_view line) override { warnings.emplace_back(line); }
    void debug(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> warnings;
    std::vector<std::string> lines;  // the debug lines
};

}  // namespace lm::test
