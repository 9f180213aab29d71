#pragma once

#include <optional>
#include <string>

namespace lm {

// The application's persisted defaults. An unreadable or corrupt store reads as empty; a
// save writes the whole store atomically and reports whether it worked.
class Settings {
  public:
    virtual ~Settings() = default;
    virtual std::optional<bool> boolForKey(const std::string& key) const = 0;
    virtual bool setBool(const std::string& key, bool value) = 0;
};

}  // namespace lm
