#pragma once

#include <functional>
#include <string>

#include "platform/Environment.h"
#include "platform/Settings.h"
#include "platform/linux/GlibPtr.h"

namespace lm {

// Settings in an ini-style key file, `<configRoot>/ledgemeter/settings.ini`. The file is
// read at every query (it is tiny and queried rarely) so another writer is never
// overwritten with stale values; a save rewrites the whole file through a temporary file
// and a rename.
class KeyFileSettings final : public Settings {
  public:
    explicit KeyFileSettings(std::string configRoot);
    ~KeyFileSettings() override;
    KeyFileSettings(const KeyFileSettings&) = delete;
    KeyFileSettings& operator=(const KeyFileSettings&) = delete;

    std::optional<bool> boolForKey(const std::string& key) const override;
    bool setBool(const std::string& key, bool value) override;
    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool setString(const std::string& key, const std::string& value) override;
    bool removeKey(const std::string& key) override;
    // Watches the file alone (not its folder), so nothing wakes while nothing changes.
    void setChangedHandler(std::function<void()> handler) override;

    const std::string& filePath() const { return file_; }

  private:
    // Applies `change` to the stored keys and saves them; false when nothing needs saving.
    bool update(const std::function<bool(GKeyFile*)>& change);
    static void onFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                              gpointer self);

    std::string directory_;
    std::string file_;
    std::function<void()> changed_;
    glib::Object<GFileMonitor> monitor_;
    gulong monitorHandler_ = 0;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string userConfigRoot(const Environment& environment);

}  // namespace lm
