#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/OwnUsage.h"
#include "panel/HudControl.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/HotKeyService.h"
#include "platform/LoginService.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/StatusItem.h"

namespace lm {

// The desktop services of the shell. Each may be missing (null or empty); the delegate
// then leaves out what needs it. The pointees must outlive the delegate.
struct ShellServices {
    StatusBar* statusBar = nullptr;
    HotKeyService* hotKeys = nullptr;
    LoginService* login = nullptr;
    Dialogs* dialogs = nullptr;
    const Clock* clock = nullptr;
    std::function<OwnUsage()> usage;
    // Where the self-test reports (standard output); without it no self-test runs.
    TextSink* output = nullptr;
    std::function<void(int status)> exitProcess;
    // Asks the application to end: the will-terminate call comes first.
    std::function<void()> terminate;
    // The one-instance rule; without it every start launches.
    InstanceClaim* instance = nullptr;
    // Where start-up messages go; nowhere when null.
    TextSink* errors = nullptr;
};

// What the delegate reaches outside itself. The references must outlive it.
struct AppServices {
    const Environment& environment;
    Settings& settings;
    MainQueue& mainQueue;
    // Makes the one HUD controller at launch.
    std::function<std::shared_ptr<HudControl>()> makeController;
    ShellServices shell = {};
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
    void menuWillOpen();
    void toggleHUD();
    void togglePin();
    void toggleMenuBar();
    void toggleLoginItem();
    void showAbout();
    void quit();
    // A command from another start of the program.
    void perform(RemoteCommand command);

    HudControl* controller() const { return controller_.get(); }
    bool menuBarReadout() const { return menuBarReadout_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    bool hasHotKey() const { return hotKey_ != nullptr; }

  private:
    bool switchIsOn(const char* name) const;
    void buildMenu();
    void showKeyHint();
    void updateStatusTitle(const Metrics& metrics);
    void applyStatusMode();
    StatusButton* button() const { return statusItem_ ? statusItem_->button() : nullptr; }

    AppServices services_;
    std::shared_ptr<HudControl> controller_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<HotKeyBinding> hotKey_;
    bool menuBarReadout_ = false;
    std::shared_ptr<MenuItem> hudItem_;
    std::shared_ptr<MenuItem> pinItem_;
    std::shared_ptr<MenuItem> readoutItem_;
    std::shared_ptr<MenuItem> loginItemMenuItem_;
};

}  // namespace lm
