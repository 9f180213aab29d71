#pragma once

#include <set>
#include <string>

#include "platform/Environment.h"
#include "platform/Settings.h"

namespace lm {

// Settings in an ini-style key file, `<configRoot>/ledgemeter/settings.ini`. The file is
// read at every query (it is tiny and queried rarely) so another writer is never
// overwritten with stale values. A save rewrites the whole file through a temporary file
// and a rename, or through a symbolic link into the file it points at. A file that cannot
// be read (not a regular file, no permission) is never replaced.
class KeyFileSettings final : public Settings {
  public:
    // Why a setting could not be read or saved is said on `diagnostics`, each reason once.
    explicit KeyFileSettings(std::string configRoot, TextSink& diagnostics = standardError());

    std::optional<bool> boolForKey(const std::string& key) const override;
    bool setBool(const std::string& key, bool value) override;

    const std::string& filePath() const { return file_; }

  private:
    // The one way problems with the file are told: a line on the diagnostics sink, each
    // distinct reason once per run, so a toggle that keeps failing does not repeat itself.
    void tell(const std::string& line) const;

    std::string directory_;
    std::string file_;
    TextSink& diagnostics_;
    mutable std::set<std::string> told_;
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string userConfigRoot(const Environment& environment);

}  // namespace lm
