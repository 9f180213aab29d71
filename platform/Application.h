#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/PanelWindow.h"
#include "platform/Result.h"
#include "platform/Screens.h"
#include "platform/Settings.h"
#include "platform/View.h"

namespace lm {

class ShellPlatform;
struct ShellIdentity;

// The running desktop application: the event loop on the main thread and the window-system
// services the program reaches through it. Everything here is used on the main thread,
// except mainQueue().async/asyncAfter, which any thread may call.
class PlatformApplication {
  public:
    virtual ~PlatformApplication() = default;

    virtual MainQueue& mainQueue() = 0;
    virtual QueueFactory& queueFactory() = 0;
    virtual ScreenList& screenList() = 0;
    virtual PointerLocation& pointerLocation() = 0;
    virtual Settings& settings() = 0;

    // A hidden panel at `contentRect` that hosts `view`: it draws it (at the view's frame in
    // the content's coordinates, origin bottom-left, y up) with its alpha, and forwards the
    // pointer's enter, exit and press to it. Changes of the view and its layers are drawn at
    // the end of the main-loop pass that made them. The view must outlive the panel; the
    // panel never touches it while being destroyed.
    virtual std::unique_ptr<PanelWindow> makePanelWindow(const Rect& contentRect, View& view) = 0;

    // Where the camera housing sits at the top centre of the primary screen, in points;
    // absent: no notch. A change reaches the screens-changed handler.
    virtual void setNotch(std::optional<Size> notch) = 0;
    // The notch the machine itself reports (a notched built-in panel showing its notch
    // rows), in points; absent where none is known.
    virtual std::optional<Size> detectedNotch() const = 0;
    // The desktop services around the HUD on this application's display: tray, hot keys,
    // launch at login and dialogs. Each may be missing (see ShellPlatform).
    virtual std::unique_ptr<ShellPlatform> makeShellPlatform(const ShellIdentity& identity) = 0;

    // Called once from the event loop right after it started.
    virtual void setDidFinishLaunchingHandler(std::function<void()> handler) = 0;
    // Called once by terminate() (also on SIGINT and SIGTERM) before the loop ends.
    virtual void setWillTerminateHandler(std::function<void()> handler) = 0;

    // Runs the event loop until terminate() or until the display connection is lost.
    // Returns the exit status: 0 after terminate(), 1 after a lost connection (one line has
    // then been written to standard error).
    virtual int run() = 0;
    // Calls the will-terminate handler, then ends the loop. A second call does nothing.
    virtual void terminate() = 0;
};

// SIGINT and SIGTERM are held back from the process's first instruction of its own on (main's
// start-up calls holdQuitSignals), so that one sent while the application starts ends it
// cleanly instead of killing it: openPlatformApplication installs the handlers, before it
// opens the display or the bus, and then lets a held signal through. Every other mode calls
// releaseQuitSignals, where a signal acts as usual.
void holdQuitSignals();
void releaseQuitSignals();

// Opens the display named by DISPLAY, or says why it could not.
Result<std::unique_ptr<PlatformApplication>> openPlatformApplication(
    const Environment& environment);

}  // namespace lm
