#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GlobalHotKey.h"
#include "support/FakeShellServices.h"

namespace lm {
namespace {

using test::FakeHotKeyService;

TEST(GlobalHotKey, FailedConstructionLeavesNothingInstalled) {
    struct Case {
        HotKeyService::Status install, reg;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {-50, 0, {"install"}},
        {0, -9878, {"install", "register", "remove 7"}},
    };
    for (const Case& c : cases) {
        FakeHotKeyService service;
        service.installStatus = c.install;
        service.registerStatus = c.reg;
        int pressed = 0;
        auto key = GlobalHotKey::make(service, 45, 0x900, [&] { ++pressed; });
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(service.calls, c.calls);
        EXPECT_EQ(service.handlers, 0);
        EXPECT_EQ(service.registrations, 0);
        EXPECT_EQ(service.press(), -1);
        EXPECT_EQ(pressed, 0);
    }
}

TEST(GlobalHotKey, EachPressCallsTheActionOnceUntilReleased) {
    FakeHotKeyService service;
    int pressed = 0;
    auto key = GlobalHotKey::make(service, 45, 0x900, [&] { ++pressed; });
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(service.keyCode, 45u);
    EXPECT_EQ(service.modifiers, 0x900u);
    EXPECT_EQ(service.id.signature, 0x4C44474Du);  // 'LDGM'
    EXPECT_EQ(service.id.id, 1u);
    ASSERT_EQ(service.types.size(), 1u);
    EXPECT_EQ(service.types[0].eventClass, 0x6B657962u);  // 'keyb'
    EXPECT_EQ(service.types[0].eventKind, 5u);

    EXPECT_EQ(service.press(), 0);
    EXPECT_EQ(service.press(), 0);
    EXPECT_EQ(pressed, 2);

    key.reset();
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"install", "register", "unregister 9", "remove 7"}));
    EXPECT_EQ(service.press(), -1);
    EXPECT_EQ(pressed, 2);
}

TEST(GlobalHotKey, HandlerWithoutObjectDeclinesTheEvent) {
    EXPECT_EQ(GlobalHotKey::handle(nullptr), -9874);
}

}  // namespace
}  // namespace lm
