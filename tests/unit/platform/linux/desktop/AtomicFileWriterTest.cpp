#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::readFile;
using test::TempDir;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class AtomicFileWriterTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<FileWriter> writer = systemFileWriter();
};

TEST_F(AtomicFileWriterTest, ReplacesAnExistingFileWholeAndLeavesNoTemporary) {
    const std::string path = dir.file("hud.png");
    std::ofstream(path) << "an older and longer content that must disappear entirely";
    EXPECT_EQ(writer->write(path, bytes("new")), std::nullopt);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hud.png"});
}

TEST_F(AtomicFileWriterTest, NewFilesGetTheUsualPermissionsReplacedOnesKeepTheirs) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const mode_t previous = ::umask(022);
    const std::string fresh = dir.file("fresh.png");
    EXPECT_EQ(writer->write(fresh, bytes("x")), std::nullopt);
    const std::string kept = dir.file("kept.png");
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0640);
    EXPECT_EQ(writer->write(kept, bytes("new")), std::nullopt);
    ::umask(previous);
    EXPECT_EQ(mode(fresh), 0644u);
    EXPECT_EQ(mode(kept), 0640u);
}

TEST_F(AtomicFileWriterTest, FailuresNameThePathAndTheReasonAndLeaveNothingBehind) {
    std::filesystem::create_directory(dir.path() / "taken");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("missing/hud.png"), "No such file or directory"},
        {dir.file("taken"), "Is a directory"},
        {dir.file(""), "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> failure = writer->write(c.path, bytes("png"));
        ASSERT_TRUE(failure.has_value()) << c.path;
        EXPECT_EQ(*failure, c.path + ": " + c.reason);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"}) << c.path;
    }
}

TEST_F(AtomicFileWriterTest, RelativePathIsTakenFromTheCurrentDirectory) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::optional<std::string> failure = writer->write("relative.png", bytes("rel"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(readFile(dir.file("relative.png")), "rel");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"relative.png"});
}

}  // namespace
}  // namespace lm
