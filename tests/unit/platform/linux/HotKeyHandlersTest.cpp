#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/HotKeyHandlers.h"

namespace lm {
namespace {

// Handlers that note their name and answer as told.
struct Probe {
    std::string name;
    HotKeyService::Status answer;
    std::vector<std::string>* calls;
    HotKeyHandlers* owner = nullptr;
    HotKeyHandlers::Ref removeOnPress = 0;
};

HotKeyService::Status note(void* data) {
    auto* probe = static_cast<Probe*>(data);
    probe->calls->push_back(probe->name);
    if (probe->removeOnPress)
        probe->owner->remove(probe->removeOnPress);
    return probe->answer;
}

TEST(HotKeyHandlers, APressGoesNewestFirstUntilOneTakesIt) {
    const struct {
        const char* name;
        HotKeyService::Status newest, middle;
        std::vector<std::string> expected;
    } cases[] = {
        {"the newest takes it", HotKeyService::kNoErr, HotKeyService::kNoErr, {"newest"}},
        {"declined once", HotKeyService::kEventNotHandled, HotKeyService::kNoErr,
         {"newest", "middle"}},
        {"declined twice", HotKeyService::kEventNotHandled, HotKeyService::kEventNotHandled,
         {"newest", "middle", "oldest"}},
        {"any other failure ends it", HotKeyService::kParamErr, HotKeyService::kNoErr,
         {"newest"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        Probe oldest{"oldest", HotKeyService::kNoErr, &calls};
        Probe middle{"middle", c.middle, &calls};
        Probe newest{"newest", c.newest, &calls};
        HotKeyHandlers handlers;
        std::uint64_t nextRef = 1;
        HotKeyHandlers::Ref ref = 0;
        for (Probe* p : {&oldest, &middle, &newest})
            ASSERT_EQ(handlers.install(&note, p, nextRef, &ref), HotKeyService::kNoErr);
        handlers.press();
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST(HotKeyHandlers, RemovedHandlersGetNoPressAndBadInstallsAreRefused) {
    std::vector<std::string> calls;
    HotKeyHandlers handlers;
    std::uint64_t nextRef = 7;
    HotKeyHandlers::Ref first = 0;
    HotKeyHandlers::Ref second = 0;
    Probe a{"a", HotKeyService::kEventNotHandled, &calls, &handlers};
    Probe b{"b", HotKeyService::kEventNotHandled, &calls};
    ASSERT_EQ(handlers.install(&note, &b, nextRef, &first), HotKeyService::kNoErr);
    ASSERT_EQ(handlers.install(&note, &a, nextRef, &second), HotKeyService::kNoErr);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(nextRef, 9u);

    // A handler that removes the next one during the press: this press still reaches it (the
    // press runs on the handlers as they were), the next press does not.
    a.removeOnPress = first;
    handlers.press();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    calls.clear();
    a.removeOnPress = 0;
    handlers.press();
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));

    HotKeyHandlers::Ref unused = 0;
    EXPECT_EQ(handlers.install(nullptr, &a, nextRef, &unused), HotKeyService::kParamErr);
    EXPECT_EQ(handlers.install(&note, &a, nextRef, nullptr), HotKeyService::kParamErr);
    EXPECT_EQ(nextRef, 9u);
}

}  // namespace
}  // namespace lm
