#include "app/Application.h"

#include <string>

#include "app/AppDelegate.h"
#include "panel/NotchPanelController.h"
#include "panel/StatsViewHud.h"
#include "panel/SystemSamplerSource.h"

namespace lm {

std::shared_ptr<HudControl> makeNotchPanelController(PlatformApplication& app,
                                                     const Environment& environment) {
    PanelServices services{
        app.screenList(),
        app.pointerLocation(),
        app.mainQueue(),
        app.queueFactory(),
        environment,
        standardError(),
        makeSystemSamplerSource,
        [&app](const Rect& viewFrame) {
            auto view = std::make_unique<StatsViewHud>(viewFrame);
            auto panel = app.makePanelWindow(view->statsView());
            return HudParts{std::move(view), std::move(panel)};
        },
    };
    return NotchPanelController::create(std::move(services));
}

int runApplication(PlatformApplication& app, const Environment& environment,
                   std::function<std::shared_ptr<HudControl>()> makeController) {
    auto appDelegate = std::make_shared<AppDelegate>(
        AppServices{environment, app.settings(), app.mainQueue(), std::move(makeController)});

    // The platform's delegate calls. An X11 client has no dock icon to hide, so there is
    // no activation policy to set.
    std::weak_ptr<AppDelegate> weak = appDelegate;
    app.setDidFinishLaunchingHandler([weak] {
        if (auto self = weak.lock())
            self->applicationDidFinishLaunching();
    });
    app.setWillTerminateHandler([weak] {
        if (auto self = weak.lock())
            self->applicationWillTerminate();
    });

    const int status = app.run();
    app.setDidFinishLaunchingHandler({});
    app.setWillTerminateHandler({});
    return status;
}

int runApplication() {
    const Environment& environment = processEnvironment();
    std::string error;
    std::unique_ptr<PlatformApplication> app = openPlatformApplication(environment, error);
    if (!app) {
        standardError().write("ledgemeter: " + error + "\n");
        return 1;
    }
    PlatformApplication& platform = *app;
    return runApplication(platform, environment, [&platform, &environment] {
        return makeNotchPanelController(platform, environment);
    });
}

}  // namespace lm
