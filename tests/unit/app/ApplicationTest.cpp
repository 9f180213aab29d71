#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace lm::test
