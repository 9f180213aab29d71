#include <gtest/gtest.h>

#include "app/GlobalHotKey.h"
#include "platform/StatusItem.h"

namespace lm {
namespace {

// The menu shows the same combination the service binds, in its own modifier bits.
TEST(GlobalHotKey, TheMenuShowsTheCombinationInItsOwnBits) {
    EXPECT_EQ(GlobalHotKey::kToggleHud.key, "n");
    EXPECT_EQ(GlobalHotKey::kToggleHud.modifiers, KeyCombination::Alt | KeyCombination::Super);

    struct Case {
        KeyCombination combination;
        const char* key;
        unsigned menu;
    };
    const Case cases[] = {
        {GlobalHotKey::kToggleHud, "n", MenuModifier::Option | MenuModifier::Command},
        {{"q", KeyCombination::Control}, "q", MenuModifier::Control},
        {{"F12", KeyCombination::Shift}, "F12", MenuModifier::Shift},
        {{"x", KeyCombination::Control | KeyCombination::Alt | KeyCombination::Shift |
                   KeyCombination::Super},
         "x",
         MenuModifier::Control | MenuModifier::Option | MenuModifier::Shift |
             MenuModifier::Command},
        {{"n", 0}, "n", 0},
        {{"n", 1u << 7}, "n", 0},  // not a modifier bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalHotKey::menuKey(c.combination), c.key) << c.key;
        EXPECT_EQ(GlobalHotKey::menuModifiers(c.combination), c.menu)
            << c.key << " " << c.combination.modifiers;
    }
}

}  // namespace
}  // namespace lm
