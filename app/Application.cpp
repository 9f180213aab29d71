#include "app/Application.h"

#include "app/AppDelegate.h"

namespace lm {

int runApplication(PlatformApplication& app, const Environment& environment,
                   std::function<std::shared_ptr<HudControl>()> makeController,
                   ShellServices shell) {
    if (!shell.terminate)
        shell.terminate = [&app] { app.terminate(); };
    auto appDelegate = std::make_shared<AppDelegate>(AppServices{
        environment, app.settings(), app.mainQueue(), std::move(makeController), std::move(shell)});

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

}  // namespace lm
