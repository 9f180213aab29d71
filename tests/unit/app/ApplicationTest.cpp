#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "support/FakeEnvironment.h"
#include "support/FakeHudControl.h"
#include "support/FakePlatformApplication.h"

namespace lm::test {
namespace {

TEST(RunApplication, LaunchesInsideTheLoopAndShutsDownOnTermination) {
    for (int status : {0, 1}) {
        FakePlatformApplication app;
        FakeEnvironment environment;
        environment.values["LEDGEMETER_PIN"] = "1";
        app.store.values["menuBarReadout"] = true;
        auto hud = std::make_shared<FakeHudControl>();
        int made = 0;
        app.exitStatus = status;
        app.loop = [&] {
            // Launching has finished by the time the loop runs.
            EXPECT_EQ(made, 1);
            EXPECT_TRUE(hud->readout);
            EXPECT_TRUE(hud->pinned());
            app.terminate();
        };
        const int result = runApplication(app, environment, [&] {
            ++made;
            return hud;
        });
        EXPECT_EQ(result, status);
        EXPECT_EQ(app.runs, 1);
        EXPECT_EQ(hud->calls.back(), "shutdown");
        // Nothing of the delegate stays reachable from the application object.
        EXPECT_FALSE(app.didFinishLaunching);
        EXPECT_FALSE(app.willTerminate);
        EXPECT_EQ(hud.use_count(), 1);
    }
}

// A claim whose answer the test gives, at the moment it chooses.
class FakeInstanceClaim final : public InstanceClaim {
  public:
    void claim(std::function<void(Outcome)> decidedHandler,
               std::function<void(RemoteCommand)> commandHandler) override {
        ++claims;
        decided = std::move(decidedHandler);
        command = std::move(commandHandler);
    }
    std::function<void(Outcome)> decided;
    std::function<void(RemoteCommand)> command;
    int claims = 0;
};

class RunWithClaim : public testing::Test {
  protected:
    // Runs the application; `session` plays inside the loop with the claim made.
    int run(std::function<void()> session) {
        app.loop = [&] {
            EXPECT_EQ(claim.claims, 1);
            session();
        };
        ShellServices shell;
        shell.instance = &claim;
        shell.errors = &errors;
        return runApplication(
            app, environment,
            [&] {
                ++made;
                return hud;
            },
            std::move(shell));
    }

    FakePlatformApplication app;
    FakeEnvironment environment;
    FakeInstanceClaim claim;
    CapturingTextSink errors;
    std::shared_ptr<FakeHudControl> hud = std::make_shared<FakeHudControl>();
    int made = 0;
};

TEST_F(RunWithClaim, ASecondStartSaysSoAndLeavesWithoutAHud) {
    const int status = run([&] {
        EXPECT_EQ(made, 0) << "nothing is shown before the claim is decided";
        claim.decided(InstanceClaim::Outcome::AlreadyRunning);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(app.terminated);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(errors.writes, std::vector<std::string>{"Ledge Meter l\u00e4uft bereits\n"});
}

TEST_F(RunWithClaim, TheFirstInstanceLaunchesAndObeysRemoteCommands) {
    hud->geometry = true;
    const int status = run([&] {
        claim.decided(InstanceClaim::Outcome::First);
        EXPECT_EQ(made, 1);
        claim.command(RemoteCommand::ToggleHud);
        EXPECT_TRUE(hud->expanded());
        claim.command(RemoteCommand::ToggleHud);
        EXPECT_FALSE(hud->expanded());
        claim.command(RemoteCommand::TogglePin);
        EXPECT_TRUE(hud->pinned());
        claim.command(RemoteCommand::Quit);
        EXPECT_TRUE(app.terminated);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.writes.empty());
    EXPECT_EQ(hud->calls.back(), "shutdown");
}

// Runs the application with a HUD that does nothing; what it says goes to `errors`.
void runSaying(FakePlatformApplication& app, const FakeEnvironment& environment,
               CapturingTextSink& errors) {
    ShellServices shell;
    shell.errors = &errors;
    runApplication(app, environment, [] { return std::make_shared<FakeHudControl>(); },
                   std::move(shell));
}

struct NotchOrderCase {
    const char* name;
    std::optional<std::string> variable;  // LEDGEMETER_NOTCH
    std::optional<std::string> stored;    // the settings key
    std::optional<Size> detected;
    std::optional<Size> expected;
    bool detectionAsked;
    std::size_t refused;  // lines said about values not used
};

class NotchOrder : public testing::TestWithParam<NotchOrderCase> {};

TEST_P(NotchOrder, VariableOverSettingOverDetectionOverTheVirtualNotch) {
    const NotchOrderCase& c = GetParam();
    FakePlatformApplication app;
    FakeEnvironment environment;
    if (c.variable)
        environment.values["LEDGEMETER_NOTCH"] = *c.variable;
    if (c.stored)
        app.store.strings["notch"] = *c.stored;
    app.detected = c.detected;
    app.loop = [&] { app.terminate(); };
    CapturingTextSink errors;
    runSaying(app, environment, errors);
    ASSERT_EQ(app.notches.size(), 1u);
    EXPECT_EQ(app.notches[0], c.expected);
    EXPECT_EQ(app.detections > 0, c.detectionAsked);
    // Each value given and not used is said, in one line of printable characters.
    EXPECT_EQ(errors.writes.size(), c.refused);
    for (const std::string& line : errors.writes) {
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

constexpr Size kVirtual{200, 32};

INSTANTIATE_TEST_SUITE_P(
    Cases, NotchOrder,
    testing::Values(
        NotchOrderCase{"nothingGivesTheVirtualNotch", {}, {}, {}, kVirtual, true, 0},
        NotchOrderCase{"detectedOnly", {}, {}, Size{180, 30}, Size{180, 30}, true, 0},
        NotchOrderCase{"settingOverDetection", {}, "200x32", Size{180, 30}, Size{200, 32}, false, 0},
        NotchOrderCase{"variableOverSetting", "150x20", "200x32", Size{180, 30}, Size{150, 20},
                       false, 0},
        NotchOrderCase{"malformedVariableFallsToSetting", "wide", "200x32", {}, Size{200, 32},
                       false, 1},
        NotchOrderCase{"malformedSettingFallsToDetection", {}, "200 x 32", Size{180, 30},
                       Size{180, 30}, true, 1},
        NotchOrderCase{"storedNoneIsNoHud", {}, "none", Size{180, 30}, {}, false, 0},
        NotchOrderCase{"variableNoneIsNoHudForTheRun", "none", "200x32", {}, {}, false, 0},
        NotchOrderCase{"variableOverStoredNone", "150x20", "none", {}, Size{150, 20}, false, 0},
        NotchOrderCase{"refusedVariableFallsToSetting", "99999x99999", "150x20", {},
                       Size{150, 20}, false, 1},
        NotchOrderCase{"refusedBothFallToTheVirtualNotch", "200x800", "2000x32", {}, kVirtual,
                       true, 2},
        NotchOrderCase{"escapesAndLineFeedsFallToTheVirtualNotch", "\x1b[2J", "200x32\n1x1", {},
                       kVirtual, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunApplication, TheNotchFollowsTheSettingsFileWhileRunning) {
    FakePlatformApplication app;
    FakeEnvironment environment;
    app.loop = [&] {
        app.store.changeOnDisk("notch", "240x40");
        app.store.changeOnDisk("notch", "none");
        app.terminate();
    };
    runApplication(app, environment, [] { return std::make_shared<FakeHudControl>(); });
    const std::vector<std::optional<Size>> expected{kVirtual, Size{240, 40}, std::nullopt};
    EXPECT_EQ(app.notches, expected);
    // The watch ends with the application.
    EXPECT_FALSE(app.store.changed);
}

// A value the program cannot use is said once, not at every save of the file; another one
// is said again.
TEST(RunApplication, AStoredNotchThatIsNotUsedIsSaidOnce) {
    FakePlatformApplication app;
    FakeEnvironment environment;
    app.store.strings["notch"] = "1280x32";
    app.loop = [&] {
        app.store.changeOnDisk("notch", "1280x32");
        app.store.changeOnDisk("menuBarReadout", "true");
        app.store.changeOnDisk("notch", "1e9x1e9");
        app.terminate();
    };
    CapturingTextSink errors;
    runSaying(app, environment, errors);
    const std::vector<std::optional<Size>> expected(4, kVirtual);
    EXPECT_EQ(app.notches, expected);
    EXPECT_EQ(errors.writes,
              (std::vector<std::string>{
                  "ledgemeter: gespeicherte notch=1280x32 nicht beachtet: erwartet "
                  "BREITExH\u00d6HE, Breite \u00fcber 20 bis 560, H\u00f6he 1 bis 100 Punkte\n",
                  "ledgemeter: gespeicherte notch=1e9x1e9 nicht beachtet: erwartet "
                  "BREITExH\u00d6HE, Breite \u00fcber 20 bis 560, H\u00f6he 1 bis 100 Punkte\n"}));
}

// A long value is cut, never inside a character.
TEST(RunApplication, ALongRefusedValueIsCutBetweenCharacters) {
    FakePlatformApplication app;
    FakeEnvironment environment;
    environment.values["LEDGEMETER_NOTCH"] = std::string(39, 'x') + "\u00e4\u00e4\u00e4";
    app.loop = [&] { app.terminate(); };
    CapturingTextSink errors;
    runSaying(app, environment, errors);
    ASSERT_EQ(errors.writes.size(), 1u);
    EXPECT_EQ(errors.writes[0].rfind("ledgemeter: LEDGEMETER_NOTCH=" + std::string(39, 'x') +
                                         "\u2026 nicht beachtet: ",
                                     0),
              0u)
        << errors.writes[0];
}

}  // namespace
}  // namespace lm::test
