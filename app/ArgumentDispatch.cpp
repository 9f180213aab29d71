#include "app/ArgumentDispatch.h"

#include <algorithm>

#include "sampling/NumberText.h"

namespace lm {
namespace {

using Args = std::vector<std::string>;

bool has(const Args& args, const char* flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

// The element right after the first occurrence of the flag, or null when the flag is
// absent or last.
const std::string* valueAfter(const Args& args, const char* flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end() || std::next(it) == args.end())
        return nullptr;
    return &*std::next(it);
}

ModeChoice choice(ModeChoice::Kind kind, std::string path = {}, double seconds = 0,
                  RemoteCommand command = RemoteCommand::ToggleHud) {
    return {kind, std::move(path), seconds, command};
}

}  // namespace

ModeChoice chooseMode(const Args& args) {
    using Kind = ModeChoice::Kind;
    // Asking for help or the version never starts anything else.
    if (has(args, "--help"))
        return choice(Kind::Help);
    if (has(args, "--version"))
        return choice(Kind::Version);
    if (const std::string* path = valueAfter(args, "--snapshot")) {
        return choice(Kind::Snapshot, *path);
    }
    if (has(args, "--login-status"))
        return choice(Kind::LoginStatus);
    if (has(args, "--login-register"))
        return choice(Kind::LoginRegister);
    if (has(args, "--bench"))
        return choice(Kind::Bench);
    if (const std::string* value = valueAfter(args, "--sample")) {
        double seconds = 0;
        if (!text::parseDouble(*value, seconds))
            seconds = 5;
        ModeChoice sample = choice(Kind::Sample, {}, seconds);
        sample.details = has(args, "--details");
        return sample;
    }
    constexpr std::pair<const char*, RemoteCommand> remotes[] = {
        {"--toggle", RemoteCommand::ToggleHud},
        {"--toggle-pin", RemoteCommand::TogglePin},
        {"--quit", RemoteCommand::Quit},
    };
    for (const auto& [flag, command] : remotes) {
        if (has(args, flag))
            return choice(Kind::Remote, {}, 0, command);
    }
    if (const std::string* value = valueAfter(args, "--set-notch"))
        return choice(Kind::SetNotch, *value);
    // A value-taking switch left without its value was meant as a mode: starting the
    // application in its place would hold the terminal for something nobody asked for.
    for (const char* flag : {"--snapshot", "--sample", "--set-notch"}) {
        if (has(args, flag))
            return choice(Kind::MissingValue, flag);
    }
    return choice(Kind::Application);
}

}  // namespace lm
