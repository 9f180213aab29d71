#include <gtest/gtest.h>

#include "platform/linux/desktop/IconFolders.h"

namespace lm {
namespace {

TEST(IconFolders, OnlyABinaryInItsBuildFolderLooksAtTheSourceTree) {
    using Folders = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string exeDir;
        std::optional<std::string> marker;
        Folders folders;
    } cases[] = {
        {"installed: own prefix first, then the configured one", "/usr/bin", std::nullopt,
         {"/usr/bin/../share/icons", "/usr/local/share/icons"}},
        {"moved prefix", "/opt/lm/bin", std::nullopt,
         {"/opt/lm/bin/../share/icons", "/usr/local/share/icons"}},
        {"build folder: the source tree's data first", "/src/lm/build", "/src/lm/data\n",
         {"/src/lm/data/icons", "/usr/local/share/icons"}},
        {"marker written by hand with blanks", "/src/lm/build", "  /src/lm/data \r\n",
         {"/src/lm/data/icons", "/usr/local/share/icons"}},
        {"empty marker counts as none", "/usr/bin", "\n",
         {"/usr/bin/../share/icons", "/usr/local/share/icons"}},
        {"own path unknown", "", std::nullopt, {"/usr/local/share/icons"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iconFolders(c.exeDir, c.marker, "/usr/local/share"), c.folders) << c.what;
}

}  // namespace
}  // namespace lm
