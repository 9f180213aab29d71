#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/GlobalHotKey.h"
#include "platform/linux/x11/X11HotKeys.h"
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

TEST(X11HotKeyMapping, ClassicCodesAndModifiersBecomeKeysymsAndXMasks) {
    const std::pair<std::uint32_t, std::uint32_t> keys[] = {
        {45, 'n'}, {44, 0}, {46, 0}, {0, 0}, {10, 0}, {36, 0}, {200, 0},
    };
    for (const auto& [code, keysym] : keys)
        EXPECT_EQ(keysymForVirtualKey(code), keysym) << code;

    const std::pair<std::uint32_t, std::uint16_t> mods[] = {
        {0x900, XCB_MOD_MASK_4 | XCB_MOD_MASK_1},
        {0x100, XCB_MOD_MASK_4},
        {0x1200, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        {0, 0},
        {0x80, 0},  // not a modifier bit
    };
    for (const auto& [classic, x] : mods)
        EXPECT_EQ(xModifiersFor(classic), x) << classic;
}

// A held key repeats as release + press with one time stamp; a new press comes later.
TEST(X11HotKeyRepeats, APressAtTheMomentOfTheKeysReleaseIsARepeat) {
    struct Case {
        std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> release;
        xcb_keycode_t key;
        xcb_timestamp_t time;
        bool repeat;
    };
    const Case cases[] = {
        {std::nullopt, 57, 1000, false},    {{{57, 1000}}, 57, 1000, true},
        {{{57, 1000}}, 57, 1001, true},     {{{57, 1000}}, 57, 1002, false},
        {{{57, 1000}}, 58, 1000, false},    {{{57, 1000}}, 57, 999, false},
        {{{57, 0xFFFFFFFFu}}, 57, 0, true},
    };
    for (const Case& c : cases) {
        KeyRepeatFilter filter;
        if (c.release)
            filter.released(c.release->first, c.release->second);
        EXPECT_EQ(filter.isRepeat(c.key, c.time), c.repeat) << int(c.key) << " at " << c.time;
    }
}

}  // namespace
}  // namespace lm
