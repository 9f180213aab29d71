#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "support/FakeDispatch.h"
#include "support/FakeEnvironment.h"
#include "support/FakeHudControl.h"
#include "support/FakeSettings.h"

namespace lm::test {
namespace {

class AppDelegateTest : public testing::Test {
  protected:
    void launch() {
        delegate = std::make_shared<AppDelegate>(
            AppServices{environment, settings, dispatch.mainQueue(), [this] {
                            ++controllersMade;
                            return hud;
                        }});
        delegate->applicationDidFinishLaunching();
    }
    std::vector<std::string> callsWithoutSetup() const { return hud->callsBeyondSetup(); }

    FakeDispatch dispatch;
    FakeEnvironment environment;
    FakeSettings settings;
    std::shared_ptr<FakeHudControl> hud = std::make_shared<FakeHudControl>();
    int controllersMade = 0;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchWithNothingSet) {
    launch();
    EXPECT_EQ(controllersMade, 1);
    EXPECT_FALSE(delegate->menuBarReadout());
    const std::vector<std::string> expected{"setOnMetrics", "setMenuBarReadoutEnabled(false)"};
    EXPECT_EQ(hud->calls, expected);
    dispatch.advance(10);
    EXPECT_EQ(hud->calls, expected);
    // The readout setting is only read at launch, never written.
    EXPECT_EQ(settings.saves, 0);
}

TEST_F(AppDelegateTest, StoredReadoutSettingReachesTheController) {
    for (bool stored : {false, true}) {
        hud = std::make_shared<FakeHudControl>();
        settings.values["menuBarReadout"] = stored;
        launch();
        EXPECT_EQ(delegate->menuBarReadout(), stored);
        EXPECT_EQ(hud->readout, stored);
    }
}

struct SwitchCase {
    std::optional<std::string> value;
    bool on;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << (c.value ? '"' + *c.value + '"' : std::string("unset"));
}

class LaunchSwitches : public AppDelegateTest, public testing::WithParamInterface<SwitchCase> {
  protected:
    void set(const char* name) {
        if (GetParam().value)
            environment.values[name] = *GetParam().value;
    }
};

TEST_P(LaunchSwitches, PinAtLaunch) {
    set("LEDGEMETER_PIN");
    launch();
    const std::vector<std::string> pinned{"setPinned(true)", "showExpanded"};
    EXPECT_EQ(callsWithoutSetup(), GetParam().on ? pinned : std::vector<std::string>{});
    // The pin comes after the readout setting.
    if (GetParam().on) {
        EXPECT_EQ(hud->calls[1], "setMenuBarReadoutEnabled(false)");
    }
}

TEST_P(LaunchSwitches, FakeHoverShowsAtOneSecondAndHidesAtFour) {
    set("LEDGEMETER_FAKEHOVER");
    hud->clock = [this] { return dispatch.now(); };
    launch();
    dispatch.advance(10);
    const std::vector<std::string> hover{"showExpanded@1.000000", "hideExpanded@4.000000"};
    EXPECT_EQ(callsWithoutSetup(), GetParam().on ? hover : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Values, LaunchSwitches,
                         testing::Values(SwitchCase{"1", true}, SwitchCase{"true", false},
                                         SwitchCase{"01", false}, SwitchCase{" 1", false},
                                         SwitchCase{"", false}, SwitchCase{"1\n", false},
                                         SwitchCase{std::nullopt, false}));

TEST_F(AppDelegateTest, FakeHoverLeavesAPinnedHudOpen) {
    environment.values["LEDGEMETER_FAKEHOVER"] = "1";
    environment.values["LEDGEMETER_PIN"] = "1";
    hud->geometry = true;
    launch();
    dispatch.advance(10);
    EXPECT_TRUE(hud->pinned());
    EXPECT_TRUE(hud->expanded());
    EXPECT_EQ(std::count(hud->calls.begin(), hud->calls.end(), "hideExpanded"), 0);
}

TEST_F(AppDelegateTest, FakeHoverStepsDoNothingOnceTheDelegateIsGone) {
    environment.values["LEDGEMETER_FAKEHOVER"] = "1";
    launch();
    dispatch.advance(2);
    delegate.reset();
    dispatch.advance(10);
    const std::vector<std::string> expected{"showExpanded"};
    EXPECT_EQ(callsWithoutSetup(), expected);
}

TEST_F(AppDelegateTest, SamplesReachTheReadoutOnlyWhileTheDelegateLives) {
    launch();
    ASSERT_TRUE(hud->onMetrics);
    hud->deliver(Metrics{});
    std::weak_ptr<AppDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());  // the callback does not keep it alive
    hud->deliver(Metrics{});
}

TEST_F(AppDelegateTest, TerminationShutsTheHudDown) {
    launch();
    delegate->applicationWillTerminate();
    EXPECT_EQ(hud->calls.back(), "shutdown");
}

}  // namespace
}  // namespace lm::test
