#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/desktop/FileWatch.h"

namespace lm {

// Settings in an ini-style key file, `<configRoot>/ledgemeter/settings.ini`. The file is
// read at every query (it is tiny and queried rarely) so another writer is never
// overwritten with stale values. A save rewrites the whole file through a temporary file
// and a rename, or through a symbolic link into the file it points at. A file that cannot
// be read (not a regular file, no permission) is never replaced.
class KeyFileSettings final : public Settings {
  public:
    // Why a setting could not be read or saved is a warning in `log`, each reason once.
    explicit KeyFileSettings(std::string configRoot, Log& log = systemLog());
    ~KeyFileSettings() override;
    KeyFileSettings(const KeyFileSettings&) = delete;
    KeyFileSettings& operator=(const KeyFileSettings&) = delete;

    std::optional<bool> boolForKey(const std::string& key) const override;
    Result<> setBool(const std::string& key, bool value) override;
    std::optional<std::string> stringForKey(const std::string& key) const override;
    Result<> setString(const std::string& key, const std::string& value) override;
    Result<> removeKey(const std::string& key) override;
    // Watches the file's folder, which holds nothing else, so nothing wakes while nothing
    // changes; a save by anyone (a rename onto the file), a removal or a creation is told,
    // also after the folder was removed or moved away and came back.
    void setChangedHandler(std::function<void()> handler) override;

    const std::string& filePath() const { return file_; }

  private:
    // Applies `change` to the stored keys and saves them; `change` returns false when
    // nothing needs saving.
    Result<> update(const std::function<bool(GKeyFile*)>& change);
    // The stored keys; null when the file is missing or is no key file.
    KeyFilePtr read() const;
    // The one way problems with the file are told: a warning, each distinct reason once
    // per run, so a toggle that keeps failing does not repeat itself.
    void tell(const std::string& line) const;

    std::string directory_;
    std::string file_;
    Log& log_;
    mutable std::set<std::string> told_;
    std::function<void()> changed_;
    std::unique_ptr<FileWatch> watch_;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string userConfigRoot(const Environment& environment);

}  // namespace lm
