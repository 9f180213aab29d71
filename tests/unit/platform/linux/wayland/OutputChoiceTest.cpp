#include <gtest/gtest.h>

#include <array>

#include "platform/linux/wayland/LayerPlacement.h"

namespace lm {
namespace {

// Connector names as the kernel's DRM drivers and wlroots' other backends give them.
TEST(BuiltInConnector, OnlyALaptopsOwnPanelIsBuiltIn) {
    struct Case {
        const char* connector;
        bool builtIn;
    };
    const Case cases[] = {
        {"eDP-1", true},       // embedded DisplayPort: nearly every laptop since 2012
        {"eDP-2", true},       // a second controller (hybrid graphics) names it anew
        {"LVDS-1", true},      // older laptops
        {"DSI-1", true},       // phones, tablets, ARM laptops
        {"DP-1", false},       // an external DisplayPort monitor, "eDP" without its "e"
        {"DP-3-1", false},     // behind a DisplayPort hub
        {"HDMI-A-1", false},
        {"DVI-D-1", false},
        {"VGA-1", false},
        {"Virtual-1", false},  // a virtual machine's screen
        {"HEADLESS-1", false},
        {"WL-1", false},       // a window of a parent compositor
        {"X11-1", false},
        {"eD", false},         // shorter than any built-in prefix
        {"", false},           // an output that has not said its name yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBuiltInConnector(c.connector), c.builtIn) << '"' << c.connector << '"';
}

TEST(PrimaryOutput, BuiltInPanelFirstThenLeftmostThenTopmost) {
    struct Case {
        const char* name;
        OutputCorner a, b;
        bool aFirst;
    };
    const Case cases[] = {
        {"the laptop's panel right of a monitor", {"eDP-1", 1920, 0}, {"DP-1", 0, 0}, true},
        {"a monitor left of the laptop's panel", {"DP-1", 0, 0}, {"eDP-1", 1920, 0}, false},
        {"two monitors: the leftmost", {"HDMI-A-1", 0, 0}, {"DP-1", 1920, 0}, true},
        {"two monitors, right one first", {"DP-1", 1920, 0}, {"HDMI-A-1", 0, 0}, false},
        {"stacked: the upper", {"DP-2", 0, 0}, {"DP-1", 0, 1080}, true},
        {"stacked, lower one first", {"DP-1", 0, 1080}, {"DP-2", 0, 0}, false},
        {"two built-in panels: the leftmost", {"DSI-1", 0, 0}, {"eDP-1", 1920, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(primaryBefore(c.a, c.b), c.aFirst) << c.name;
}

// Global points, y up, origin at the first output's bottom left: the first output, one
// stacked on it (100 points to the right) and one to its right that is 1080 tall.
constexpr std::array<Rect, 3> kOutputs{
    Rect{0, 0, 1280, 800},
    Rect{100, 800, 1280, 800},
    Rect{1280, 0, 1920, 1080},
};

TEST(OutputShowingFrame, TheOneHoldingItsCentre) {
    struct Case {
        const char* name;
        Rect frame;
        std::size_t fallback, chosen;
    };
    const Case cases[] = {
        // The collapsed frame over a 200 x 32 notch reaches 3 points above the first
        // output's top edge, into the output stacked on it.
        {"collapsed under an output above", {537, 765, 206, 38}, 0, 0},
        // The expanded frame's top edge is the upper output's bottom edge.
        {"expanded under an output above", {360, 676, 560, 124}, 0, 0},
        // Above every output's top edge: not the fallback, the output it hangs from.
        {"collapsed on the taller output", {2137, 1045, 206, 38}, 0, 2},
        {"on the upper output", {460, 1476, 560, 124}, 0, 1},
        {"on none", {-900, 0, 560, 124}, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputShowing(c.frame, kOutputs, c.fallback), c.chosen) << c.name;
}

}  // namespace
}  // namespace lm
