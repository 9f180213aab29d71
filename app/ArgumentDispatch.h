#pragma once

#include <string>
#include <vector>

namespace lm {

// What the process does, decided from the command line alone.
struct ModeChoice {
    enum class Kind { Snapshot, LoginStatus, LoginRegister, Bench, Sample, Application };
    Kind kind = Kind::Application;
    std::string path;    // Snapshot: the output path
    double seconds = 0;  // Sample: the duration

    friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// Whole-argument, case-sensitive matching over every element (the program path included),
// tested in the fixed order snapshot, login status, login register, bench, sample.
ModeChoice chooseMode(const std::vector<std::string>& arguments);

}  // namespace lm
