#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lm::testing {

// A scratch directory tree for file-system fixtures, removed when the test ends.
class TempTree {
  public:
    TempTree() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ledgemeter-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path() const { return root_.string(); }

    // Writes `content` to the file at `relative`, creating its directories.
    void write(const std::string& relative, const std::string& content) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
    void makeDirectory(const std::string& relative) const {
        std::filesystem::create_directories(root_ / relative);
    }
    // A symbolic link at `relative` pointing to `target` (as written, often relative).
    void link(const std::string& relative, const std::string& target) const {
        const auto at = root_ / relative;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_symlink(target, at);
    }
    void remove(const std::string& relative) const {
        std::filesystem::remove_all(root_ / relative);
    }

  private:
    std::filesystem::path root_;
};

}  // namespace lm::testing
