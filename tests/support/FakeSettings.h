#pragma once

#include <functional>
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
    Result<> setBool(const std::string& key, bool value) override {
        values[key] = value;
        ++saves;
        return saved();
    }
    std::optional<std::string> stringForKey(const std::string& key) const override {
        auto it = strings.find(key);
        if (it == strings.end())
            return std::nullopt;
        return it->second;
    }
    Result<> setString(const std::string& key, const std::string& value) override {
        ++saves;
        if (saveWorks)
            strings[key] = value;
        return saved();
    }
    Result<> removeKey(const std::string& key) override {
        ++saves;
        if (saveWorks)
            strings.erase(key);
        return saved();
    }
    void setChangedHandler(std::function<void()> handler) override {
        changed = std::move(handler);
    }
    // As if another process had rewritten the file.
    void changeOnDisk(const std::string& key, const std::string& value) {
        strings[key] = value;
        if (changed)
            changed();
    }

    std::map<std::string, bool> values;
    std::map<std::string, std::string> strings;
    std::function<void()> changed;
    int saves = 0;
    bool saveWorks = true;

  private:
    Result<> saved() const {
        if (saveWorks)
            return {};
        return Error{"Einstellung nicht gespeichert: settings.ini: Keine Berechtigung"};
    }
};

}  // namespace lm::test
