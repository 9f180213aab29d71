#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DebugLog.h"

namespace lm::test {

class FakeDebugLog final : public DebugLog {
  public:
    void note(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

}  // namespace lm::test
