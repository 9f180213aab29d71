#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/PanelFixture.h"

namespace lm::test {
namespace {

using ControllerTest = PanelFixture;

TEST_F(ControllerTest, StartsCollapsedOverTheNotchWithoutSampling) {
    make();
    settle();
    EXPECT_TRUE(c().hasGeometry());
    EXPECT_FALSE(c().expanded());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), kCollapsed);
    EXPECT_EQ(view->alphaValue(), 0);
    EXPECT_EQ(view->notchHeight(), 32);
    // The view has the HUD's size; the panel shows the middle of its top strip.
    EXPECT_EQ(view->size(), (Size{560, 124}));
    EXPECT_TRUE(panel->animations.empty());
    EXPECT_EQ(samples(), 0u);
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    EXPECT_TRUE(screens.hasHandler());
}

TEST_F(ControllerTest, WithoutANotchThePanelStaysOffScreen) {
    screens.change({plainScreen()});
    make();
    EXPECT_FALSE(c().hasGeometry());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->ordersFront, 0);
    c().showExpanded();
    c().hideExpanded();
    EXPECT_TRUE(panel->animations.empty());
    EXPECT_FALSE(c().expanded());
}

// Plays what the panel says about the pointer at absolute virtual times and reports when
// collapses started.
TEST_F(ControllerTest, HoverTimeline) {
    enum Kind { Leave, Enter, Press };
    struct Event {
        double at;
        Kind kind;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool pinnedFirst;
        std::vector<double> collapses;
    } cases[] = {
        {"exit then enter within the delay", {{0, Enter}, {0.5, Leave}, {0.6, Enter}}, false, {}},
        {"exit, enter, exit",
         {{0, Enter}, {0.5, Leave}, {0.6, Enter}, {0.7, Leave}},
         false,
         {0.92}},
        {"a second exit replaces the pending collapse",
         {{0, Enter}, {0.5, Leave}, {0.6, Leave}},
         false,
         {0.82}},
        {"plain exit", {{0, Enter}, {0.5, Leave}}, false, {0.72}},
        {"exit while pinned", {{0, Enter}, {0.5, Leave}}, true, {}},
        {"a press within the delay keeps it open",
         {{0, Enter}, {0.5, Leave}, {0.6, Press}},
         false,
         {}},
        {"a press opens it again after a collapse",
         {{0, Enter}, {0.5, Leave}, {1.0, Press}, {1.1, Leave}},
         false,
         {0.72, 1.32}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        controller.reset();
        make();
        const double start = dispatch.now();
        if (cs.pinnedFirst)
            c().setPinned(true);
        for (const Event& e : cs.events) {
            advance(start + e.at - dispatch.now());
            if (e.kind == Press)
                panel->pointerHandler()->pressed();
            else
                hover(e.kind == Enter);
        }
        advance(start + 3 - dispatch.now());
        std::vector<double> collapses;
        for (const auto& a : panel->animations)
            if (a.curve == TimingCurve::EaseIn)
                collapses.push_back(a.at - start);
        ASSERT_EQ(collapses.size(), cs.collapses.size());
        for (std::size_t i = 0; i < collapses.size(); ++i)
            EXPECT_NEAR(collapses[i], cs.collapses[i], 1e-9);
        EXPECT_EQ(c().expanded(), cs.collapses.empty());
    }
}

TEST_F(ControllerTest, ExpandAndCollapseAnimations) {
    make();
    c().showExpanded();
    c().showExpanded();
    settle();
    EXPECT_EQ(samples(), 1u);
    ASSERT_EQ(panel->animations.size(), 1u);
    const auto& expand = panel->animations[0];
    EXPECT_EQ(expand.from, kCollapsed);
    EXPECT_EQ(expand.to, kExpanded);
    EXPECT_EQ(expand.viewAlpha, 1);
    EXPECT_EQ(expand.duration, 0.2);
    EXPECT_EQ(expand.curve, TimingCurve::EaseOut);
    panel->finishAll();
    EXPECT_EQ(view->size(), (Size{560, 124}));

    c().hideExpanded();
    c().hideExpanded();
    ASSERT_EQ(panel->animations.size(), 2u);
    const auto& collapse = panel->animations[1];
    EXPECT_EQ(collapse.to, kCollapsed);
    EXPECT_EQ(collapse.viewAlpha, 0);
    EXPECT_EQ(collapse.duration, 0.16);
    EXPECT_EQ(collapse.curve, TimingCurve::EaseIn);
    panel->finishAll();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(view->size(), (Size{560, 124}));
}

TEST_F(ControllerTest, UnpinningCollapsesOnlyWithThePointerOutsideThePanel) {
    struct Case {
        const char* name;
        std::optional<Point> pointer;  // absent: far away
        bool staysExpanded;
    } cases[] = {
        {"outside", std::nullopt, false},
        {"inside", Point{480, 590}, true},
        {"on the bottom-left corner", Point{200, 476}, true},
        {"on the right edge (half-open)", Point{760, 590}, false},
        {"on the top edge (half-open)", Point{480, 600}, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        controller.reset();
        make();
        pointer.location = cs.pointer.value_or(Point{-1000, -1000});
        c().setPinned(true);
        EXPECT_TRUE(c().expanded());
        panel->finishAll();
        c().setPinned(false);
        EXPECT_FALSE(c().pinned());
        EXPECT_EQ(c().expanded(), cs.staysExpanded);
        if (cs.staysExpanded) {
            // It then collapses 0.22 s after the pointer leaves.
            hover(false);
            advance(0.21);
            EXPECT_TRUE(c().expanded());
            advance(0.02);
            EXPECT_FALSE(c().expanded());
        }
    }
}

TEST_F(ControllerTest, PinningWhileExpandedDoesNotAnimateAgain) {
    make();
    hover(true);
    c().setPinned(true);
    EXPECT_TRUE(c().pinned());
    EXPECT_EQ(panel->animations.size(), 1u);
}

TEST_F(ControllerTest, UnpinningWithThePointerInsideCancelsAPendingCollapse) {
    make();
    hover(true);
    panel->finishAll();
    hover(false);  // collapse due in 0.22 s
    advance(0.1);
    pointer.location = {480, 590};
    c().setPinned(false);
    advance(1);
    EXPECT_TRUE(c().expanded());
}

TEST_F(ControllerTest, PinnedMeanwhileTheCollapseItemDoesNothing) {
    make();
    hover(true);
    hover(false);
    advance(0.1);
    // Pinning through the flag alone: showExpanded() sees the HUD already expanded.
    c().setPinned(true);
    advance(1);
    EXPECT_TRUE(c().expanded());
    EXPECT_EQ(panel->animations.size(), 1u);
}

TEST_F(ControllerTest, EnterDuringTheCollapseAnimationExpandsFromTheCollapsedFrame) {
    make();
    hover(true);
    panel->finishAll();
    hover(false);
    advance(0.22);
    ASSERT_EQ(panel->animations.size(), 2u);
    EXPECT_FALSE(c().expanded());

    hover(true);  // the collapse is still running
    EXPECT_TRUE(c().expanded());
    ASSERT_EQ(panel->animations.size(), 3u);
    EXPECT_EQ(panel->frameSets.back(), (FakePanelWindow::FrameSet{kCollapsed, false}));
    EXPECT_EQ(panel->animations[2].from, kCollapsed);
    EXPECT_EQ(view->alphaValue(), 0);

    panel->finish(1);  // the superseded collapse completes
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
    panel->finish(2);
    advance(2);
    EXPECT_TRUE(c().expanded());
    EXPECT_EQ(dispatch.liveTimerCount(), 1u);
}

TEST_F(ControllerTest, LossAndReturnOfTheNotchScreenWhilePinned) {
    make();
    c().setPinned(true);
    panel->finishAll();
    settle();
    ASSERT_EQ(dispatch.liveTimerCount(), 1u);

    screens.change({plainScreen()});
    EXPECT_FALSE(c().hasGeometry());
    EXPECT_FALSE(c().expanded());
    EXPECT_FALSE(c().pinned());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    // Hover has no effect without a notch.
    hover(true);
    EXPECT_FALSE(c().expanded());

    screens.change({plainScreen(), notchScreen()});
    EXPECT_TRUE(c().hasGeometry());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), kCollapsed);
    EXPECT_FALSE(c().expanded());
    EXPECT_FALSE(c().pinned());
    // Collapsed again, the view is transparent although it was fully shown when the screen went.
    EXPECT_EQ(view->alphaValue(), 0);
}

// A screen too small for the HUD (a phone held upright): no HUD off its edges, the panel
// goes, and why is said once however often the screens change meanwhile.
TEST_F(ControllerTest, AScreenSmallerThanTheHudTakesThePanelDownAndSaysWhyOnce) {
    ScreenInfo upright;
    upright.frame = upright.visibleFrame = {0, 0, 360, 720};
    upright.auxiliaryTopLeftArea = Rect{0, 688, 80, 32};
    upright.auxiliaryTopRightArea = Rect{280, 688, 80, 32};
    const std::string why =
        "die Notch 200x32 passt nicht auf den Bildschirm (360x720 Punkte): das HUD "
        "braucht 560x124 Punkte, es bleibt aus";
    make();
    c().setPinned(true);
    panel->finishAll();
    for (int round = 0; round < 2; ++round) {
        screens.change({upright});
        EXPECT_FALSE(c().hasGeometry());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(log.warnings, std::vector<std::string>{why});
        screens.change({notchScreen()});
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->frame(), kCollapsed);
    }
}

TEST_F(ControllerTest, ScreenChangeMovesThePanelToTheFrameOfItsStateWithoutAnimation) {
    make();
    ScreenInfo wide = notchScreen();
    wide.frame = {0, 0, 1600, 1000};
    wide.auxiliaryTopLeftArea = Rect{0, 970, 700, 30};
    wide.auxiliaryTopRightArea = Rect{900, 970, 700, 30};

    screens.change({wide});
    EXPECT_EQ(panel->frameSets.back(), (FakePanelWindow::FrameSet{{697, 967, 206, 36}, true}));

    hover(true);
    panel->finishAll();
    const std::size_t animations = panel->animations.size();
    screens.change({notchScreen()});
    EXPECT_EQ(panel->frameSets.back(), (FakePanelWindow::FrameSet{kExpanded, true}));
    EXPECT_EQ(panel->animations.size(), animations);
    EXPECT_EQ(view->size(), (Size{560, 124}));
    EXPECT_EQ(view->notchHeight(), 32);
    EXPECT_EQ(view->alphaValue(), 1);
}

TEST_F(ControllerTest, PinRecordedWithoutANotchOpensOnTheNextEnterOnceOneAppears) {
    screens.change({plainScreen()});
    make();
    c().setPinned(true);
    EXPECT_TRUE(c().pinned());
    EXPECT_TRUE(panel->animations.empty());
    // The pin alone shows nothing, so nothing is read.
    settle();
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    EXPECT_EQ(samples(), 0u);

    screens.change({notchScreen()});
    EXPECT_FALSE(c().expanded());
    hover(true);
    EXPECT_TRUE(c().expanded());
    hover(false);
    advance(1);
    EXPECT_TRUE(c().expanded());
}

TEST_F(ControllerTest, ShutdownStopsSamplingAndRemovesThePanel) {
    make();
    c().setPinned(true);
    settle();
    c().shutdown();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    const std::size_t before = samples();
    advance(5);
    EXPECT_EQ(samples(), before);
}

TEST_F(ControllerTest, PendingWorkDoesNothingOnceTheControllerIsGone) {
    make();
    hover(true);
    hover(false);                        // collapse item pending
    c().setMenuBarReadoutEnabled(true);  // warm-up and timer pending
    settle();
    const std::size_t before = samples();
    controller.reset();
    EXPECT_FALSE(screens.hasHandler());
    EXPECT_EQ(dispatch.liveTimerCount(), 0u);
    advance(5);
    EXPECT_EQ(samples(), before);
    EXPECT_EQ(dispatch.liveSerialQueueCount(), 0u);
}

}  // namespace
}  // namespace lm::test
