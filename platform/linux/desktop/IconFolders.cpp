#include "platform/linux/desktop/IconFolders.h"

namespace lm {

namespace {
// The marker's text without the line break an editor or `echo` adds.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

std::vector<std::string> iconFolders(const std::string& exeDir,
                                     const std::optional<std::string>& buildTreeMarker,
                                     const std::string& installedDataDir) {
    std::vector<std::string> folders;
    const std::string sourceData = buildTreeMarker ? trimmed(*buildTreeMarker) : "";
    if (!sourceData.empty())
        folders.push_back(sourceData + "/icons");
    else if (!exeDir.empty())
        folders.push_back(exeDir + "/../share/icons");
    folders.push_back(installedDataDir + "/icons");
    return folders;
}

}  // namespace lm
