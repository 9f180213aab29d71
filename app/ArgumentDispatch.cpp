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

}  // namespace

ModeChoice chooseMode(const Args& args) {
    using Kind = ModeChoice::Kind;
    if (const std::string* path = valueAfter(args, "--snapshot")) {
        return {Kind::Snapshot, *path, 0};
    }
    if (has(args, "--login-status"))
        return {Kind::LoginStatus, {}, 0};
    if (has(args, "--login-register"))
        return {Kind::LoginRegister, {}, 0};
    if (has(args, "--bench"))
        return {Kind::Bench, {}, 0};
    if (const std::string* value = valueAfter(args, "--sample")) {
        double seconds = 0;
        if (!text::parseDouble(*value, seconds))
            seconds = 5;
        return {Kind::Sample, {}, seconds};
    }
    return {Kind::Application, {}, 0};
}

}  // namespace lm
