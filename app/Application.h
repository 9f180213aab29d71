#pragma once

#include <functional>
#include <memory>

#include "app/AppDelegate.h"
#include "panel/HudControl.h"
#include "platform/Application.h"
#include "platform/Environment.h"
#include "platform/System.h"

namespace lm {

// Starts the desktop application: opens the display, creates the one AppDelegate, runs the
// event loop on this thread. Returns the process exit status: 0 once the loop ends after a
// quit, 1 when the display cannot be opened or is lost (one line on standard error).
int runApplication(const System& system);

// The same on an application object that is already open; `makeController` makes the HUD
// controller at launch. The delegate lives exactly as long as this call.
int runApplication(PlatformApplication& app, const Environment& environment,
                   std::function<std::shared_ptr<HudControl>()> makeController,
                   ShellServices shell = {});

// The real HUD controller on the given application's screens, panel and queues.
std::shared_ptr<HudControl> makeNotchPanelController(PlatformApplication& app,
                                                     const System& system);

}  // namespace lm
