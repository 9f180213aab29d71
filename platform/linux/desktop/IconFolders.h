#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lm {

// The file the build writes beside the binary in its build folder. It names the source tree's
// data folder; an installed binary has no such file beside it.
inline constexpr const char* kBuildTreeMarker = "ledgemeter-source-data";

// The folders to search for our icon theme, first choice first. A binary started from its
// build folder (the marker's text is given) looks in the source tree's data; any other binary
// looks in the data folder of its own prefix (exeDir/../share, so a moved prefix still
// works), then in the compiled-in one, and never in a build or source folder.
std::vector<std::string> iconFolders(const std::string& exeDir,
                                     const std::optional<std::string>& buildTreeMarker,
                                     const std::string& installedDataDir);

}  // namespace lm
