#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/PortalShortcuts.h"
#include "support/FakeEnvironment.h"

namespace lm {
namespace {

TEST(PortalTrigger, CombinationsBecomeTheShortcutsConvention) {
    constexpr unsigned kAlt = KeyCombination::Alt, kSuper = KeyCombination::Super,
                       kCtrl = KeyCombination::Control, kShift = KeyCombination::Shift;
    const std::pair<KeyCombination, const char*> cases[] = {
        {{"n", kAlt | kSuper}, "ALT+LOGO+n"},
        {{"n", kSuper}, "LOGO+n"},
        {{"n", kCtrl | kShift}, "CTRL+SHIFT+n"},
        {{"n", kSuper | kShift | kAlt | kCtrl}, "CTRL+ALT+SHIFT+LOGO+n"},
        {{"F12", kAlt}, "ALT+F12"},
        {{"n", 0}, "n"},
        {{"n", 1u << 7}, "n"},  // not a modifier bit
    };
    for (const auto& [combination, trigger] : cases)
        EXPECT_EQ(portalTrigger(combination), trigger) << trigger;
}

TEST(PortalRequestPath, TheSenderBecomesOnePathElement) {
    EXPECT_EQ(portalRequestPath(":1.42", "ledgemeter_3"),
              "/org/freedesktop/portal/desktop/request/1_42/ledgemeter_3");
    EXPECT_EQ(portalRequestPath(":1.2.7", "t"),
              "/org/freedesktop/portal/desktop/request/1_2_7/t");
}

// Only a path below the portal's request folder can be a Request: "/" (or any other
// object) would be awaited forever.
TEST(PortalRequestHandle, OnlyPathsBelowTheRequestFolder) {
    const std::pair<const char*, bool> cases[] = {
        {"/org/freedesktop/portal/desktop/request/1_42/ledgemeter_3", true},
        // An older portal's own choice below the folder is followed.
        {"/org/freedesktop/portal/desktop/request/1_42/t12345", true},
        {"/", false},
        {"", false},
        {"/org/freedesktop/portal/desktop", false},
        {"/org/freedesktop/portal/desktop/request/", false},
        {"/org/freedesktop/portal/desktop/session/1_42/s", false},
        {"/org/freedesktop/portal/desktop/requests/1_42/t", false},
        {"/org/freedesktop/portal/desktop/request/1_42//t", false},
    };
    for (const auto& [path, usable] : cases)
        EXPECT_EQ(isPortalRequestHandle(path), usable) << path;
}

struct ResponseCase {
    const char* body;  // GVariant text; null for no body at all
    std::uint32_t code;
    std::optional<std::string> session;
    std::vector<std::pair<std::string, std::string>> shortcuts;
    const char* fault;  // what the fault names; null when the answer can be taken
};

VariantPtr parseText(const char* text) {
    ErrorSlot error;
    VariantPtr value = takeVariant(g_variant_parse(nullptr, text, nullptr, nullptr, error.out()));
    EXPECT_TRUE(value) << text << ": " << (error ? error.get()->message : "");
    return value;
}

PortalResponse parse(const char* text) {
    if (!text)
        return parsePortalResponse(nullptr);
    return parsePortalResponse(parseText(text).get());
}

TEST(PortalResponse, ReadsTheCodeTheSessionAndTheShortcuts) {
    const ResponseCase cases[] = {
        {"(uint32 0, {'session_handle': <'/org/freedesktop/portal/desktop/session/1_4/s'>})",
         0, "/org/freedesktop/portal/desktop/session/1_4/s", {}, nullptr},
        // Some portals send the handle as an object path.
        {"(uint32 0, {'session_handle': <objectpath '/a/b'>})", 0, "/a/b", {}, nullptr},
        {"(uint32 1, @a{sv} {})", 1, std::nullopt, {}, nullptr},
        {"(uint32 0, {'shortcuts': <[('toggle-hud', {'description': <'x'>, "
         "'trigger_description': <'Alt+Super+N'>}), ('other', @a{sv} {})]>})",
         0, std::nullopt, {{"toggle-hud", "Alt+Super+N"}, {"other", ""}}, nullptr},
        // Unknown results are no fault.
        {"(uint32 0, {'color': <3>})", 0, std::nullopt, {}, nullptr},
        // Results of the wrong type: the answer is nonsense, nothing of it is taken, not
        // even the parts of the right type.
        {"(uint32 0, {'session_handle': <7>, 'shortcuts': <['toggle-hud']>})", 0, std::nullopt,
         {}, "session_handle of type i"},
        {"(uint32 0, {'session_handle': <'/s'>, 'shortcuts': <['toggle-hud']>})", 0,
         std::nullopt, {}, "shortcuts of type as"},
        {"(uint32 0, {'shortcuts': <[('k', {'trigger_description': <3>})]>})", 0, std::nullopt,
         {}, "trigger_description of type i"},
        // Not a Response at all: ended, whatever it holds.
        {"(uint32 0,)", 2, std::nullopt, {}, "signature (u)"},
        {"('/a/b', {'session_handle': <'/a/b'>})", 2, std::nullopt, {}, "signature (sa{sv})"},
        {nullptr, 2, std::nullopt, {}, "without a body"},
    };
    for (const ResponseCase& c : cases) {
        const PortalResponse r = parse(c.body);
        const std::string where = c.body ? c.body : "(null)";
        EXPECT_EQ(r.code, c.code) << where;
        EXPECT_EQ(r.sessionHandle, c.session) << where;
        std::vector<std::pair<std::string, std::string>> shortcuts;
        for (const auto& s : r.shortcuts)
            shortcuts.emplace_back(s.id, s.trigger);
        EXPECT_EQ(shortcuts, c.shortcuts) << where;
        if (c.fault)
            EXPECT_NE(r.fault.find(c.fault), std::string::npos) << where << ": " << r.fault;
        else
            EXPECT_EQ(r.fault, "") << where;
    }
}

// Activated is a signal of the portal to every session: only ours, for our shortcut, is a
// press of our key.
TEST(PortalActivation, OnlyOurSessionsShortcut) {
    const std::string ours = "/org/freedesktop/portal/desktop/session/1_4/ledgemeter";
    const struct {
        const char* body;
        std::string session;
        bool press;
    } cases[] = {
        {"(objectpath '/org/freedesktop/portal/desktop/session/1_4/ledgemeter', 'toggle-hud', "
         "uint64 5, @a{sv} {})", ours, true},
        {"(objectpath '/org/freedesktop/portal/desktop/session/1_9/ledgemeter', 'toggle-hud', "
         "uint64 5, @a{sv} {})", ours, false},
        {"(objectpath '/org/freedesktop/portal/desktop/session/1_4/ledgemeter', 'other', "
         "uint64 5, @a{sv} {})", ours, false},
        // Before a session exists nothing is ours.
        {"(objectpath '/', 'toggle-hud', uint64 5, @a{sv} {})", "", false},
        {"('/org/freedesktop/portal/desktop/session/1_4/ledgemeter', 'toggle-hud')", ours, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOurActivation(parseText(c.body).get(), c.session, "toggle-hud"), c.press)
            << c.body;
    EXPECT_FALSE(isOurActivation(nullptr, ours, "toggle-hud"));
}

// Without a session bus there is nobody to ask: the key is refused at once, so the program
// holds no binding at all. With one, binding succeeds at once and the portal is asked in the
// background; its session holds one combination until that binding is released.
TEST(PortalHotKeyService, WithoutABusNothingIsBoundAndTheSessionHoldsOneCombination) {
    constexpr KeyCombination kCombination{"n", KeyCombination::Alt | KeyCombination::Super};
    int pressed = 0;
    test::FakeEnvironment noBus;
    auto service = makePortalHotKeyService({"org.example.App", "toggle", "Toggle", &noBus});
    auto refused = service->bind(kCombination, [&] { ++pressed; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Ohne Sitzungsbus kein Portal f\u00fcr globale Tastenk\u00fcrzel");

    test::FakeEnvironment bus;
    bus.values["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    auto withBus = makePortalHotKeyService({"org.example.App", "toggle", "Toggle", &bus});
    EXPECT_FALSE(withBus->bind({"", KeyCombination::Alt}, [&] { ++pressed; }));
    auto first = withBus->bind(kCombination, [&] { ++pressed; });
    ASSERT_TRUE(first) << first.error();
    // Not bound before the portal has said so.
    EXPECT_FALSE(first.value()->isBound());
    EXPECT_FALSE(withBus->bind(kCombination, [&] { ++pressed; }));
    first.value().reset();
    auto again = withBus->bind(kCombination, [&] { ++pressed; });
    ASSERT_TRUE(again) << again.error();
    // A binding released after its service touches nothing.
    withBus.reset();
    again.value().reset();
    EXPECT_EQ(pressed, 0);
}

}  // namespace
}  // namespace lm
