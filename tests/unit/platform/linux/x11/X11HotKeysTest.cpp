#include "platform/linux/x11/X11HotKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "unit/platform/linux/x11/XvfbServer.h"

namespace lm {
namespace {

TEST(X11HotKeyMapping, KeysymNamesAndModifiersBecomeKeysymsAndXMasks) {
    const std::pair<const char*, std::optional<xcb_keysym_t>> keys[] = {
        {"n", 0x6e},
        {"N", 0x4e},
        {"a", 0x61},
        {"z", 0x7a},
        {"0", 0x30},
        {"9", 0x39},
        {"F1", 0xffbe},
        {"F12", 0xffc9},
        {"F35", 0xffe0},
        {"space", 0x20},
        {"Escape", 0xff1b},
        {"Return", 0xff0d},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"F0", std::nullopt},
        {"F36", std::nullopt},
        {"F1x", std::nullopt},
        {"nn", std::nullopt},
        {"escape", std::nullopt},
    };
    for (const auto& [name, keysym] : keys)
        EXPECT_EQ(keysymFromName(name), keysym) << name;

    const std::pair<unsigned, std::uint16_t> mods[] = {
        {KeyCombination::Alt | KeyCombination::Super, XCB_MOD_MASK_4 | XCB_MOD_MASK_1},
        {KeyCombination::Super, XCB_MOD_MASK_4},
        {KeyCombination::Control | KeyCombination::Shift,
         XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        {0, 0},
        {1u << 7, 0},  // not a modifier bit
    };
    for (const auto& [modifiers, x] : mods)
        EXPECT_EQ(xModifiersFor(modifiers), x) << modifiers;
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

// Two clients of one private server: the grabs the service makes, seen by another client
// that asks for the same combination, and the presses the server would deliver.
class X11HotKeysOnServer : public testing::Test {
  protected:
    static constexpr KeyCombination kCombination{"n", KeyCombination::Alt | KeyCombination::Super};

    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        first_ = server_.connect();
        second_ = server_.connect();
        ASSERT_TRUE(first_ && second_) << "cannot open " << server_.display();
        service_.emplace(first_->get(), first_->root());
        other_.emplace(second_->get(), second_->root());
    }

    // The keycode that gives `keysym` on the server's keyboard.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(
            xcb_key_symbols_alloc(first_->get()), xcb_key_symbols_free);
        XcbPtr<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
        return codes ? *codes.get() : XCB_NO_SYMBOL;
    }

    // What the server sends on a press (or release) of `key` with `state` held.
    bool deliver(std::uint8_t type, xcb_keycode_t key, std::uint16_t state, xcb_timestamp_t time) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = key;
        event.state = state;
        event.time = time;
        return service_->handleEvent(reinterpret_cast<const xcb_generic_event_t*>(&event));
    }

    test::XvfbServer server_;
    std::unique_ptr<XConnection> first_, second_;
    std::optional<X11HotKeyService> service_, other_;
};

TEST_F(X11HotKeysOnServer, ACombinationIsOneClientsUntilItsBindingIsReleased) {
    int presses = 0;
    auto bound = service_->bind(kCombination, [&] { ++presses; });
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_TRUE(bound.value()->isBound());

    auto refused = other_->bind(kCombination, [] {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Die Tastenkombination h\u00e4lt schon ein anderes Programm");

    // The refused client let go of the grabs it got before the refusal, so the holder's
    // grabs are untouched: released, the combination is free for the other client.
    bound.value().reset();
    auto taken = other_->bind(kCombination, [] {});
    EXPECT_TRUE(taken) << (taken ? "" : taken.error());
    EXPECT_EQ(presses, 0);
}

TEST_F(X11HotKeysOnServer, KeysTheKeyboardLacksOrNoOneKnowsAreRefused) {
    const std::pair<KeyCombination, const char*> cases[] = {
        {{"nonsense", 0}, "Unbekannte Taste \u201enonsense\u201c"},
        {{"F35", 0}, "Die Taste \u201eF35\u201c fehlt auf dieser Tastatur"},
    };
    for (const auto& [combination, reason] : cases) {
        auto refused = service_->bind(combination, [] {});
        ASSERT_FALSE(refused) << combination.key;
        EXPECT_EQ(refused.error(), reason);
    }
}

// With CapsLock or NumLock on, the press carries their bits too and is still ours; a held
// key's repeats and other keys are not presses, and after the release nothing is.
TEST_F(X11HotKeysOnServer, PressesWithTheLockKeysReachTheCallbackOnce) {
    const xcb_keycode_t n = keycodeOf(0x6e);
    ASSERT_NE(n, XCB_NO_SYMBOL);
    int presses = 0;
    auto bound = service_->bind(kCombination, [&] { ++presses; });
    ASSERT_TRUE(bound) << bound.error();
    const std::uint16_t mods = XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

    EXPECT_TRUE(deliver(XCB_KEY_PRESS, n, mods, 100));
    EXPECT_TRUE(deliver(XCB_KEY_PRESS, n, mods | XCB_MOD_MASK_LOCK, 200));
    EXPECT_TRUE(deliver(XCB_KEY_PRESS, n, mods | XCB_MOD_MASK_2, 300));  // Num_Lock on Xvfb
    EXPECT_EQ(presses, 3);
    // A repeat of the held key.
    EXPECT_FALSE(deliver(XCB_KEY_RELEASE, n, mods, 400));
    EXPECT_TRUE(deliver(XCB_KEY_PRESS, n, mods, 400));
    EXPECT_EQ(presses, 3);
    // Not the combination.
    EXPECT_FALSE(deliver(XCB_KEY_PRESS, n, XCB_MOD_MASK_1, 500));
    EXPECT_FALSE(deliver(XCB_KEY_PRESS, static_cast<xcb_keycode_t>(n + 1), mods, 600));
    EXPECT_EQ(presses, 3);

    bound.value().reset();
    EXPECT_FALSE(deliver(XCB_KEY_PRESS, n, mods, 700));
    EXPECT_EQ(presses, 3);
}

}  // namespace
}  // namespace lm
