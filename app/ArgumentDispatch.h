#pragma once

#include <string>
#include <vector>

#include "platform/SingleInstance.h"

namespace lm {

// What the process does, decided from the command line alone.
struct ModeChoice {
    enum class Kind {
        Help,
        Version,
        Snapshot,
        LoginStatus,
        LoginRegister,
        Bench,
        Sample,
        Remote,
        SetNotch,
        // A switch that needs a value came last: usage on standard error, status 2.
        MissingValue,
        Application,
    };
    Kind kind = Kind::Application;
    std::string path;    // Snapshot: the output path; SetNotch: the value; MissingValue: the switch
    double seconds = 0;  // Sample: the duration
    RemoteCommand command = RemoteCommand::ToggleHud;  // Remote: what the running instance does
    bool details = false;  // Sample: with the detail columns (--details)

    friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// Whole-argument, case-sensitive matching over every element (the program path included),
// tested in the fixed order help, version, snapshot, login status, login register, bench,
// sample, the remote switches (--toggle, --toggle-pin, --quit) and --set-notch.
ModeChoice chooseMode(const std::vector<std::string>& arguments);

}  // namespace lm
