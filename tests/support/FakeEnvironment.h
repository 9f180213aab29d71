#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"

namespace lm::test {

class FakeEnvironment final : public Environment {
  public:
    std::optional<std::string> get(const char* name) const override {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    std::map<std::string, std::string> values;
};

// Keeps every write apart, so a test sees how many writes a line took.
class CapturingTextSink final : public TextSink {
  public:
    bool write(std::string_view bytes) override {
        writes.emplace_back(bytes);
        return true;
    }
    // Everything written, in order.
    std::string text() const {
        std::string all;
        for (const std::string& w : writes)
            all += w;
        return all;
    }
    std::vector<std::string> writes;
};

// Every write fails, as standard output does on a full disk or a pipe whose reader has gone.
class FullTextSink final : public TextSink {
  public:
    bool write(std::string_view) override { return false; }
};

}  // namespace lm::test
