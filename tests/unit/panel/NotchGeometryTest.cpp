#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "panel/NotchGeometry.h"

namespace lm {
namespace {

ScreenInfo screenWith(Rect frame, Rect left, Rect right) {
    ScreenInfo s;
    s.frame = frame;
    s.visibleFrame = frame;
    s.auxiliaryTopLeftArea = left;
    s.auxiliaryTopRightArea = right;
    return s;
}

const Rect kScreen{0, 0, 960, 600};
const Rect kLeft{0, 568, 400, 32};
const Rect kRight{560, 568, 400, 32};

TEST(NotchGeometry, FramesAroundTheNotch) {
    struct Case {
        const char* name;
        Rect screen, left, right;
        Rect notch, collapsed, expanded;
    } cases[] = {
        {"worked example",
         kScreen,
         kLeft,
         kRight,
         {400, 568, 160, 32},
         {397, 565, 166, 38},
         {200, 476, 560, 124}},
        // midX 480.5: 200.5 rounds away from zero.
        {"half point right",
         kScreen,
         {0, 568, 401, 32},
         kRight,
         {401, 568, 159, 32},
         {398, 565, 165, 38},
         {201, 476, 560, 124}},
        {"gap just over the minimum",
         kScreen,
         kLeft,
         {420.5, 568, 400, 32},
         {400, 568, 20.5, 32},
         {397, 565, 26.5, 38},
         {130, 476, 560, 124}},
        // midX 279.5: -0.5 rounds to -1, not 0.
        {"half point negative",
         kScreen,
         {0, 568, 259, 32},
         {300, 568, 100, 32},
         {259, 568, 41, 32},
         {256, 565, 47, 38},
         {-1, 476, 560, 124}},
        // The strips sit lower than the frame's top; the HUD still hangs from the top edge.
        {"strips below the top",
         {100, 50, 1000, 700},
         {100, 700, 450, 24},
         {650, 700, 450, 24},
         {550, 700, 100, 24},
         {547, 697, 106, 30},
         {320, 634, 560, 116}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = findNotch({screenWith(c.screen, c.left, c.right)});
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->notch, c.notch);
        EXPECT_EQ(choice->geometry.collapsed, c.collapsed);
        EXPECT_EQ(choice->geometry.expanded, c.expanded);
        EXPECT_EQ(choice->geometry.notchHeight, c.left.height);
    }
}

TEST(NotchGeometry, ExpandedTopIsTheFrameTopEvenWhereTheVisibleFrameIsLower) {
    ScreenInfo s = screenWith(kScreen, kLeft, kRight);
    s.visibleFrame = {0, 0, 960, 568};
    const auto choice = findNotch({s});
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->geometry.expanded.maxY(), 600);
}

TEST(NotchGeometry, OnlyTheFirstScreenWithBothStripsCounts) {
    ScreenInfo plain;
    plain.frame = {-1920, 0, 1920, 1080};
    ScreenInfo leftOnly = plain;
    leftOnly.auxiliaryTopLeftArea = kLeft;
    const ScreenInfo good = screenWith(kScreen, kLeft, kRight);
    const ScreenInfo gap20 =
        screenWith({2000, 0, 960, 600}, {2000, 568, 400, 32}, {2420, 568, 400, 32});
    const ScreenInfo flat = screenWith(kScreen, {0, 568, 400, 0}, {560, 568, 400, 0});
    const ScreenInfo negative = screenWith(kScreen, {0, 568, 400, -2}, kRight);
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        std::optional<Rect> frame;  // frame of the chosen screen, absent for no notch
    } cases[] = {
        {"no screens", {}, std::nullopt},
        {"none has strips", {plain}, std::nullopt},
        {"skips screens without both strips", {plain, leftOnly, good}, kScreen},
        {"gap of exactly 20 drops, later screens unseen", {gap20, good}, std::nullopt},
        {"flat notch drops", {flat, good}, std::nullopt},
        {"negative height drops", {negative}, std::nullopt},
        {"first good screen wins", {good, gap20}, kScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = findNotch(c.screens);
        ASSERT_EQ(choice.has_value(), c.frame.has_value());
        if (choice) {
            EXPECT_EQ(choice->screen.frame, *c.frame);
        }
    }
}

// A notch the rule accepts may still not fit the screen it is on: a small screen, or a
// large scale. It is dropped (never a HUD hanging off the screen) and the reason is given.
TEST(NotchGeometry, ANotchOnAScreenSmallerThanTheHudIsDroppedWithTheReason) {
    // A notch of the given size at the top centre of the screen, as the screen lists put it.
    const auto centred = [](Rect frame, Size notch) {
        const double top = frame.maxY() - notch.height;
        const double left = frame.midX() - notch.width / 2;
        const double right = frame.midX() + notch.width / 2;
        return screenWith(frame, {frame.minX(), top, left - frame.minX(), notch.height},
                          {right, top, frame.maxX() - right, notch.height});
    };
    struct Case {
        const char* name;
        Rect screen;
        Size notch;
        const char* unfit;  // null: the notch is taken
    } cases[] = {
        {"a common screen", {0, 0, 1280, 800}, {200, 32}, nullptr},
        {"just as wide and tall as the HUD", {0, 0, 560, 132}, {200, 40}, nullptr},
        {"a screen right of the primary", {1280, 0, 560, 132}, {200, 40}, nullptr},
        {"a phone held upright", {0, 0, 360, 720}, {200, 32},
         "die Notch 200x32 passt nicht auf den Bildschirm (360x720 Punkte): das HUD "
         "braucht 560x124 Punkte, es bleibt aus"},
        {"one point too narrow", {0, 0, 559, 800}, {200, 32},
         "die Notch 200x32 passt nicht auf den Bildschirm (559x800 Punkte): das HUD "
         "braucht 560x124 Punkte, es bleibt aus"},
        {"half a point too low", {0, 0, 1280, 131.5}, {200, 40},
         "die Notch 200x40 passt nicht auf den Bildschirm (1280x131,5 Punkte): das "
         "HUD braucht 560x132 Punkte, es bleibt aus"},
        {"a notch wider than its screen", {0, 0, 150, 800}, {200, 32},
         "die Notch 200x32 passt nicht auf den Bildschirm (150x800 Punkte): das HUD "
         "braucht 560x124 Punkte, es bleibt aus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string unfit;
        const auto choice = findNotch({centred(c.screen, c.notch)}, &unfit);
        EXPECT_EQ(choice.has_value(), c.unfit == nullptr);
        EXPECT_EQ(unfit, c.unfit ? c.unfit : "");
        if (choice) {
            const Rect& e = choice->geometry.expanded;
            EXPECT_GE(e.minX(), c.screen.minX());
            EXPECT_LE(e.maxX(), c.screen.maxX());
            EXPECT_GE(e.minY(), c.screen.minY());
        }
    }
}

TEST(NotchGeometry, DebugLineText) {
    ScreenInfo s = screenWith(kScreen, kLeft, kRight);
    s.visibleFrame = {0, 0, 960, 568};
    s.safeAreaTopInset = 32;
    const auto choice = findNotch({s});
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(notchDebugLine(*choice),
              "screen.frame=(0.0, 0.0, 960.0, 600.0) visible=(0.0, 0.0, 960.0, 568.0) "
              "safeTop=32.0 left=(0.0, 568.0, 400.0, 32.0) right=(560.0, 568.0, 400.0, 32.0) "
              "notch=(400.0, 568.0, 160.0, 32.0) collapsed=(397.0, 565.0, 166.0, 38.0) "
              "expanded=(200.0, 476.0, 560.0, 124.0)\n");

    ScreenInfo odd = screenWith(kScreen, kLeft, {420.5, 568, 400, 32});
    odd.safeAreaTopInset = 0.1;
    const auto fractional = findNotch({odd});
    ASSERT_TRUE(fractional.has_value());
    const std::string line = notchDebugLine(*fractional);
    EXPECT_NE(line.find(" safeTop=0.1 "), std::string::npos) << line;
    EXPECT_NE(line.find(" notch=(400.0, 568.0, 20.5, 32.0) "), std::string::npos) << line;
    EXPECT_EQ(pointText({-3.25, 1e-3}), "(-3.25, 0.001)");
}

}  // namespace
}  // namespace lm
