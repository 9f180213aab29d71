// The application on this machine's display, HUD and counters; kept apart from the rest
// of the start so that tests of the start link without a display.
#include <string>

#include "app/Application.h"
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
            auto panel = app.makePanelWindow(viewFrame, view->statsView());
            return HudParts{std::move(view), std::move(panel)};
        },
    };
    return NotchPanelController::create(std::move(services));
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
