#include "platform/linux/desktop/FileWatch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <glib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace lm {
namespace {

// One inotify record as the kernel writes it: the header, then the name padded with NULs.
std::vector<unsigned char> record(std::uint32_t mask, const std::string& name, std::uint32_t pad = 4,
                                  int watch = 1) {
    inotify_event event{};
    event.wd = watch;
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

TEST(InotifyNews, TellsTheEntrysChangesAndTheWatchsEndApartFromOthers) {
    const std::string name = "settings.ini";
    const auto saved = record(IN_CLOSE_WRITE, name);
    const auto renamedOnto = record(IN_MOVED_TO, name);
    const InotifyNews nothing{};
    const InotifyNews entry{true, false};
    const InotifyNews ended{false, true};
    struct Case {
        const char* what;
        std::vector<unsigned char> events;
        InotifyNews news;
    };
    const std::vector<Case> cases = {
        {"written and closed", saved, entry},
        {"a temporary file renamed onto it", join({record(IN_CREATE, "settings.ini.X1"),
                                                  record(IN_CLOSE_WRITE, "settings.ini.X1"),
                                                  renamedOnto}),
         entry},
        {"created", record(IN_CREATE, name), entry},
        {"removed", record(IN_DELETE, name), entry},
        {"renamed away", record(IN_MOVED_FROM, name), entry},
        {"only another file", record(IN_CLOSE_WRITE, "other.ini"), nothing},
        {"a name that only starts the same", record(IN_CLOSE_WRITE, "settings.ini~"), nothing},
        {"opened for reading, not changed", record(IN_OPEN | IN_ACCESS, name), nothing},
        {"events lost", record(IN_Q_OVERFLOW, "", 4, -1), entry},
        {"the folder removed", join({record(IN_DELETE_SELF, ""), record(IN_IGNORED, "")}), ended},
        {"the folder moved away", record(IN_MOVE_SELF, ""), ended},
        {"the folder unmounted", record(IN_UNMOUNT, ""), ended},
        {"the watch ended", record(IN_IGNORED, ""), ended},
        {"an earlier watch ended", record(IN_IGNORED, "", 4, 7), nothing},
        {"the entry in an earlier watch's folder", record(IN_CLOSE_WRITE, name, 4, 7), nothing},
        {"removed and the folder with it",
         join({record(IN_DELETE, name), record(IN_DELETE_SELF, ""), record(IN_IGNORED, "")}),
         {true, true}},
        {"nothing", {}, nothing},
        {"after others in one read", join({record(IN_CREATE, "a"), record(IN_DELETE, "b"), saved}),
         entry},
        {"a header cut short", std::vector<unsigned char>(saved.begin(), saved.begin() + 10),
         nothing},
        {"a name cut short", std::vector<unsigned char>(saved.begin(), saved.end() - 2), nothing},
    };
    for (const Case& c : cases) {
        const InotifyNews news = readInotifyNews(c.events, 1, name);
        EXPECT_EQ(news.entry, c.news.entry) << c.what;
        EXPECT_EQ(news.watchEnded, c.news.watchEnded) << c.what;
    }
}

// 200 other files make 400 events, several reads' worth: the one change among them is told
// in the same wake, once, wherever it is in the burst.
TEST(FileWatch, ABurstLargerThanOneReadIsReadWholeInOneWake) {
    for (const bool changeFirst : {true, false}) {
        SCOPED_TRACE(changeFirst ? "the change before the others" : "the change after the others");
        test::TempDir folder;
        int calls = 0;
        const auto watch = FileWatch::start(folder.path().string(), "settings.ini", [&] { ++calls; });
        ASSERT_TRUE(watch);
        const auto change = [&] { std::ofstream(folder.file("settings.ini")) << "[ledgemeter]\n"; };
        if (changeFirst)
            change();
        for (int i = 0; i < 200; ++i)
            std::ofstream(folder.file("other-" + std::to_string(i))) << i;
        if (!changeFirst)
            change();
        // inotify queues an event within the call that causes it: every one is waiting now.
        g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(calls, 1);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(calls, 1);
    }
}

}  // namespace
}  // namespace lm
