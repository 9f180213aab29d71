// The application on this machine's display, HUD and counters; kept apart from the rest
// of the start so that tests of the start link without a display.
#include <string>

#include <cstdlib>

#include "app/Application.h"
#include "app/LoginItem.h"
#include "app/OwnUsage.h"
#include "panel/NotchPanelController.h"
#include "panel/SystemSamplerSource.h"
#include "platform/Clock.h"
#include "platform/ShellPlatform.h"
#include "platform/System.h"

namespace lm {

std::shared_ptr<HudControl> makeNotchPanelController(PlatformApplication& app,
                                                     const System& system) {
    PanelServices services{
        app.screenList(),
        app.pointerLocation(),
        app.mainQueue(),
        app.queueFactory(),
        system.log,
        makeSystemSamplerSource,
        [&app, &system](Size viewSize) {
            const Graphics graphics = system.graphics();
            auto view = std::make_unique<StatsView>(viewSize, graphics.layers, graphics.measurer);
            view->setChipName(gpuCaption(system.graphicsDeviceName()));
            auto panel = app.makePanelWindow(Rect{0, 0, viewSize.width, viewSize.height}, *view);
            return HudParts{std::move(view), std::move(panel)};
        },
    };
    return NotchPanelController::create(std::move(services));
}

int runApplication(const System& system) {
    const Environment& environment = system.environment;
    Result<std::unique_ptr<PlatformApplication>> app = system.openApplication(environment);
    if (!app) {
        system.log.warning(app.error());
        return 1;
    }
    PlatformApplication& platform = **app;
    // The desktop services outlive the delegate that uses them.
    std::unique_ptr<ShellPlatform> desktop = platform.makeShellPlatform(
        ShellIdentity{"ledgemeter", "ledgemeter", "ledgemeter-symbolic", LoginItem::entry(),
                      "org.ledgemeter.LedgeMeter", "HUD anzeigen oder ausblenden"});
    ShellServices shell;
    shell.statusBar = desktop->statusBar();
    shell.hotKeys = desktop->hotKeys();
    shell.login = desktop->login();
    shell.dialogs = desktop->dialogs();
    shell.clock = &system.clock;
    shell.usage = [&system] { return ownUsage(system.processUsage); };
    shell.output = &system.out;
    shell.errors = &system.err;
    // A clean end goes through the application like a quit from the menu: the sampler's
    // queue is stopped and joined before the process ends, not left sampling while exit()
    // destroys what it uses.
    shell.exitProcess = [&platform](int status) {
        if (status != 0)
            std::exit(status);
        platform.terminate();
    };
    std::unique_ptr<InstanceClaim> instance = system.instanceClaim(environment, system.log);
    shell.instance = instance.get();
    return runApplication(
        platform, environment,
        [&platform, &system] { return makeNotchPanelController(platform, system); },
        std::move(shell));
}

}  // namespace lm
