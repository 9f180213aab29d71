#include "app/Application.h"

#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/NotchSetting.h"

namespace lm {

namespace {

constexpr const char* kAlreadyRunning = "Ledge Meter l\u00e4uft bereits\n";

// Where start-up messages go when nobody listens.
class Silence final : public TextSink {
  public:
    bool write(std::string_view) override { return true; }
};

}  // namespace

int runApplication(PlatformApplication& app, const Environment& environment,
                   std::function<std::shared_ptr<HudControl>()> makeController,
                   ShellServices shell) {
    if (!shell.terminate)
        shell.terminate = [&app] { app.terminate(); };
    Dialogs* dialogs = shell.dialogs;
    InstanceClaim* instance = shell.instance;
    static Silence silence;
    TextSink* errors = shell.errors ? shell.errors : &silence;
    auto appDelegate = std::make_shared<AppDelegate>(AppServices{
        environment, app.settings(), app.mainQueue(), std::move(makeController), std::move(shell)});

    // The notch is settled before the HUD first looks at the screens, and follows the
    // settings file while the application runs. A value that is not used is said once,
    // not at every save of the file.
    auto placeNotch = [&app, &environment, errors, told = std::set<std::string>()]() mutable {
        std::vector<std::string> refused;
        app.setNotch(chooseNotch(environment, app.settings(),
                                 [&app] { return app.detectedNotch(); }, &refused));
        for (const std::string& line : refused)
            if (told.insert(line).second)
                errors->write(line);
    };
    placeNotch();
    app.settings().setChangedHandler(placeNotch);

    // The platform's delegate calls. An X11 client has no dock icon to hide, so there is
    // no activation policy to set. With a claim, the delegate launches only once this start
    // is known to be the one instance: a second start shows nothing and leaves.
    std::weak_ptr<AppDelegate> weak = appDelegate;
    app.setDidFinishLaunchingHandler([weak, instance, errors, &app] {
        if (!instance) {
            if (auto self = weak.lock())
                self->applicationDidFinishLaunching();
            return;
        }
        instance->claim(
            [weak, errors, &app](InstanceClaim::Outcome outcome) {
                if (outcome == InstanceClaim::Outcome::AlreadyRunning) {
                    errors->write(kAlreadyRunning);
                    app.terminate();
                    return;
                }
                if (auto self = weak.lock())
                    self->applicationDidFinishLaunching();
            },
            [weak](RemoteCommand command) {
                if (auto self = weak.lock())
                    self->perform(command);
            });
    });
    app.setWillTerminateHandler([weak, dialogs] {
        if (auto self = weak.lock())
            self->applicationWillTerminate();
        // A modal alert would otherwise keep the ending application alive until answered.
        if (dialogs)
            dialogs->abortModal();
    });

    const int status = app.run();
    app.setDidFinishLaunchingHandler({});
    app.setWillTerminateHandler({});
    app.settings().setChangedHandler({});
    return status;
}

}  // namespace lm
