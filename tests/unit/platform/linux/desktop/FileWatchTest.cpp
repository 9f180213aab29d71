#include "platform/linux/desktop/FileWatch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstring>
#include <string>
#include <vector>

namespace lm {
namespace {

// One inotify record as the kernel writes it: the header, then the name padded with NULs.
std::vector<unsigned char> record(std::uint32_t mask, const std::string& name, std::uint32_t pad = 4) {
    inotify_event event{};
    event.wd = 1;
    event.mask = mask;
    event.len = name.empty() ? 0 : static_cast<std::uint32_t>(name.size() + pad);
    std::vector<unsigned char> bytes(sizeof event + event.len, 0);
    std::memcpy(bytes.data(), &event, sizeof event);
    std::memcpy(bytes.data() + sizeof event, name.data(), name.size());
    return bytes;
}

std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(InotifyEventsTouch, TellsTheEntrysChangesApartFromOthers) {
    const std::string name = "settings.ini";
    const auto saved = record(IN_CLOSE_WRITE, name);
    const auto renamedOnto = record(IN_MOVED_TO, name);
    struct Case {
        const char* what;
        std::vector<unsigned char> events;
        bool touches;
    };
    const std::vector<Case> cases = {
        {"written and closed", saved, true},
        {"a temporary file renamed onto it", join({record(IN_CREATE, "settings.ini.X1"),
                                                  record(IN_CLOSE_WRITE, "settings.ini.X1"),
                                                  renamedOnto}),
         true},
        {"created", record(IN_CREATE, name), true},
        {"removed", record(IN_DELETE, name), true},
        {"renamed away", record(IN_MOVED_FROM, name), true},
        {"only another file", record(IN_CLOSE_WRITE, "other.ini"), false},
        {"a name that only starts the same", record(IN_CLOSE_WRITE, "settings.ini~"), false},
        {"opened for reading, not changed", record(IN_OPEN | IN_ACCESS, name), false},
        {"events lost", record(IN_Q_OVERFLOW, ""), true},
        {"the folder removed", record(IN_DELETE_SELF, ""), true},
        {"the watch ended", record(IN_IGNORED, ""), true},
        {"nothing", {}, false},
        {"after others in one read", join({record(IN_CREATE, "a"), record(IN_DELETE, "b"), saved}),
         true},
        {"a header cut short", std::vector<unsigned char>(saved.begin(), saved.begin() + 10),
         false},
        {"a name cut short", std::vector<unsigned char>(saved.begin(), saved.end() - 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inotifyEventsTouch(c.events, name), c.touches) << c.what;
}

}  // namespace
}  // namespace lm
