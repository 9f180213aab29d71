/*
 * Checks how X11 screen data becomes the layout the rest of the program uses: a whole-number scale
 * from the resource string, a conversion between root-window pixels with y down and global points
 * with y up, and a list of screens built from monitors, work area, scale and notch. Global space
 * has its origin at the primary monitor's bottom left corner, and the expected screen frames
 * follow from that same flip. Inputs are plain values, so no X server is needed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/x11/ScreenLayout.h"

namespace lm {
namespace {

struct DpiCase {
    const char* name;
    const char* resources;
    double scale;
};

class BackingScale : public testing::TestWithParam<DpiCase> {};

TEST_P(BackingScale, IsXftDpiOver96Rounded) {
    EXPECT_EQ(backingScaleFromResources(GetParam().resources), GetParam().scale);
}

// The scale is dpi / 96 rounded to a whole number and at least 1: 144 gives 1.5 and becomes 2, 120
// gives 1.25 and becomes 1, and 30 gives about 0.3 but stays 1. A missing or unreadable value also
// gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackingScale,
    testing::Values(DpiCase{"unset", "", 1}, DpiCase{"otherResources", "Xft.hinting:\t1\n", 1},
                    DpiCase{"standard", "Xft.dpi:\t96\n", 1},
                    DpiCase{"double", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.rgba:\trgb\n", 2},
                    DpiCase{"oneAndAHalfRoundsUp", "Xft.dpi: 144", 2},
                    DpiCase{"fraction", "Xft.dpi:\t191.5\n", 2},
                    DpiCase{"slightlyLarger", "Xft.dpi:\t120\n", 1},
                    DpiCase{"triple", "Xft.dpi:\t288\r\n", 3},
                    DpiCase{"tinyIsStillOne", "Xft.dpi:\t30\n", 1},
                    DpiCase{"garbage", "Xft.dpi:\tlots\n", 1},
                    DpiCase{"prefixedKeyIsNotIt", "XXft.dpi:\t192\n", 1}),
    [](const auto& info) { return info.param.name; });

// The X top edge is the primary's bottom minus the scaled global top: 800 - (765 + 38) = -3. In
// the last case top and bottom both round to 800, yet the height comes out as 1 instead of 0.
TEST(GlobalSpace, FlipsAroundThePrimaryBottomAndScales) {
    const MonitorPixels primary{0, 0, 1280, 800, true};
    const GlobalSpace one = GlobalSpace::forPrimary(primary, 1);
    // The collapsed frame over a 200 x 32 notch hangs 3 pixels above the root window.
    EXPECT_EQ(one.toX({537, 765, 206, 38}), (GlobalSpace::PixelRect{537, -3, 206, 38}));
    EXPECT_EQ(one.toX({360, 676, 560, 124}), (GlobalSpace::PixelRect{360, 0, 560, 124}));
    EXPECT_EQ(one.toGlobal(Point{640, 0}), (Point{640, 800}));
    EXPECT_EQ(one.toGlobal(Rect{537, -3, 206, 38}), (Rect{537, 765, 206, 38}));

    // The monitor is given in pixels and the frame in points, so scaling comes before the flip:
    // 1600 - 2 * (765 + 38) = -6.
    const GlobalSpace two = GlobalSpace::forPrimary({0, 0, 2560, 1600, true}, 2);
    EXPECT_EQ(two.toX({537, 765, 206, 38}), (GlobalSpace::PixelRect{1074, -6, 412, 76}));
    EXPECT_EQ(two.toGlobal(Point{1280, 1600}), (Point{640, 0}));

    // A primary that is not at the root's origin: global 0 is its own left-bottom corner.
    const GlobalSpace shifted = GlobalSpace::forPrimary({1920, 280, 1280, 800, true}, 1);
    // The primary's bottom lies at 280 + 800 = 1080 in the root window, so a frame 800 high from
    // global 0 starts at 1080 - 800 = 280.
    EXPECT_EQ(shifted.toX({0, 0, 1280, 800}), (GlobalSpace::PixelRect{1920, 280, 1280, 800}));
    // Edges round separately, so a fractional frame never loses its far edge.
    EXPECT_EQ(one.toX({10.4, 0, 0.2, 0.3}), (GlobalSpace::PixelRect{10, 800, 1, 1}));
}

TEST(LayoutScreens, PrimaryFirstWithStripsBesideTheHousingAndVisibleFrameFromWorkArea) {
    // The primary is deliberately second in the input, so the result must be reordered and not
    // just copied.
    const std::vector<MonitorPixels> monitors{{1280, 0, 1920, 1080, false},
                                              {0, 0, 1280, 800, true}};
    // The work area is in root pixels with y down and spans both monitors; it starts at 24, so
    // each visible frame loses 24 at its top.
    const auto screens = layoutScreens(monitors, Rect{0, 24, 3200, 1056}, 1, Size{200, 32});
    ASSERT_EQ(screens.size(), 2u);

    const ScreenInfo& main = screens[0];
    EXPECT_EQ(main.frame, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(main.visibleFrame, (Rect{0, 0, 1280, 776}));
    EXPECT_EQ(main.safeAreaTopInset, 32);
    // The notch is centred: (1280 - 200) / 2 = 540 is the left strip's width and 540 + 200 = 740
    // is where the right one starts. Both lie at 800 - 32 = 768.
    EXPECT_EQ(main.auxiliaryTopLeftArea, (Rect{0, 768, 540, 32}));
    EXPECT_EQ(main.auxiliaryTopRightArea, (Rect{740, 768, 540, 32}));
    EXPECT_EQ(main.backingScaleFactor, 1);

    const ScreenInfo& side = screens[1];
    // Both monitors share a top edge but this one is 1080 tall, so its bottom falls 280 below the
    // primary's: 800 - 1080 = -280.
    EXPECT_EQ(side.frame, (Rect{1280, -280, 1920, 1080}));
    EXPECT_EQ(side.visibleFrame, (Rect{1280, -280, 1920, 1056}));
    EXPECT_EQ(side.safeAreaTopInset, 0);
    // Only the first screen carries the notch; on the other both strips must be absent.
    EXPECT_FALSE(side.auxiliaryTopLeftArea || side.auxiliaryTopRightArea);
}

TEST(LayoutScreens, NotchInPointsAtDoubleScaleAndNoStripsOnlyWhenAbsent) {
    const std::vector<MonitorPixels> retina{{0, 0, 2560, 1600, true}};
    // The notch size is already in points and is not divided by the scale. An odd width leaves
    // half points: (1280 - 185) / 2 = 547.5, which must not be rounded.
    const auto scaled = layoutScreens(retina, std::nullopt, 2, Size{185, 32});
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].frame, (Rect{0, 0, 1280, 800}));
    // Without a work area the whole frame counts as visible.
    EXPECT_EQ(scaled[0].visibleFrame, scaled[0].frame);
    EXPECT_EQ(scaled[0].auxiliaryTopLeftArea, (Rect{0, 768, 547.5, 32}));
    EXPECT_EQ(scaled[0].auxiliaryTopRightArea, (Rect{732.5, 768, 547.5, 32}));
    EXPECT_EQ(scaled[0].backingScaleFactor, 2);

    const auto none = layoutScreens(retina, std::nullopt, 2, std::nullopt);
    EXPECT_FALSE(none[0].auxiliaryTopLeftArea || none[0].auxiliaryTopRightArea);
    EXPECT_EQ(none[0].safeAreaTopInset, 0);
    // Too large for the screen, the notch is still reported as it is: whether it fits is
    // decided (and said) where the HUD is placed.
    for (const Size notch : {Size{1280, 32}, Size{1500, 32}, Size{200, 800}}) {
        const auto screens = layoutScreens(retina, std::nullopt, 2, notch);
        ASSERT_TRUE(screens[0].auxiliaryTopLeftArea && screens[0].auxiliaryTopRightArea);
        const Rect left = *screens[0].auxiliaryTopLeftArea;
        const Rect right = *screens[0].auxiliaryTopRightArea;
        // Checked through the strips' inner edges, which stay meaningful when the notch is wider
        // than the screen: at 1500 they are 640 - 750 = -110 and 640 + 750 = 1390, still 1500
        // apart.
        EXPECT_EQ(right.minX() - left.maxX(), notch.width);
        EXPECT_EQ(left.maxX() + notch.width / 2, 640);
        EXPECT_EQ(left.height, notch.height);
        EXPECT_EQ(left.maxY(), 800);
    }
    // Without a monitor marked primary the first one is.
    const auto unmarked = layoutScreens({{0, 0, 800, 600, false}, {800, 0, 800, 600, false}},
                                        std::nullopt, 1, Size{100, 20});
    EXPECT_TRUE(unmarked[0].auxiliaryTopLeftArea.has_value());
    EXPECT_EQ(unmarked[1].frame, (Rect{800, 0, 800, 600}));
}

}  // namespace
}  // namespace lm
