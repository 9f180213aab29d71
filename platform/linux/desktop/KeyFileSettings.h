#pragma once

#include <string>

#include "platform/Environment.h"
#include "platform/Settings.h"

namespace lm {

// Settings in an ini-style key file, `<configRoot>/ledgemeter/settings.ini`. The file is
// read at every query (it is tiny and queried rarely) so another writer is never
// overwritten with stale values; a save rewrites the whole file through a temporary file
// and a rename.
class KeyFileSettings final : public Settings {
  public:
    explicit KeyFileSettings(std::string configRoot);

    std::optional<bool> boolForKey(const std::string& key) const override;
    bool setBool(const std::string& key, bool value) override;

  private:
    std::string directory_;
    std::string file_;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string userConfigRoot(const Environment& environment);

}  // namespace lm
