#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Environment.h"
#include "platform/Result.h"

namespace lm {

// The application's persisted defaults. An unreadable or corrupt store reads as empty; a
// save writes the whole store atomically, and a failed one says why
// ("Einstellung nicht gespeichert: ...").
class Settings {
  public:
    virtual ~Settings() = default;
    virtual std::optional<bool> boolForKey(const std::string& key) const = 0;
    virtual Result<> setBool(const std::string& key, bool value) = 0;

    virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
    virtual Result<> setString(const std::string& key, const std::string& value) = 0;
    // Removing a key that is not there succeeds.
    virtual Result<> removeKey(const std::string& key) = 0;

    // Called on the main loop after the store changed on disk, by this process or another.
    // One handler; an empty function removes it (and stops watching).
    virtual void setChangedHandler(std::function<void()> handler) = 0;
};

// The user's settings store, as the running application uses it.
std::unique_ptr<Settings> makeUserSettings(const Environment& environment);

}  // namespace lm
