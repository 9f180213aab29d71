#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/Settings.h"

namespace lm::test {

class FakeSettings final : public Settings {
  public:
    std::optional<bool> boolForKey(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool setBool(const std::string& key, bool value) override {
        values[key] = value;
        ++saves;
        return saveWorks;
    }
    std::map<std::string, bool> values;
    int saves = 0;
    bool saveWorks = true;
};

}  // namespace lm::test
