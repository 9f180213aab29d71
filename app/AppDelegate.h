#pragma once

#include <functional>
#include <memory>

#include "panel/HudControl.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Settings.h"

namespace lm {

// What the delegate reaches outside itself. The references must outlive it.
struct AppServices {
    const Environment& environment;
    Settings& settings;
    MainQueue& mainQueue;
    // Makes the one HUD controller at launch.
    std::function<std::shared_ptr<HudControl>()> makeController;
};

// Owner of everything the user reaches outside the HUD. Created once before the event loop
// starts; all work begins when launching has finished. Main thread only.
//
// Always owned by a shared_ptr: callbacks handed out hold it weakly.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
  public:
    explicit AppDelegate(AppServices services);
    ~AppDelegate();

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    HudControl* controller() const { return controller_.get(); }
    bool menuBarReadout() const { return menuBarReadout_; }

  private:
    bool switchIsOn(const char* name) const;
    void updateStatusTitle(const Metrics& metrics);

    AppServices services_;
    std::shared_ptr<HudControl> controller_;
    bool menuBarReadout_ = false;
};

}  // namespace lm
