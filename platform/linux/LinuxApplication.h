#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/ShellPlatform.h"
#include "platform/View.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/SessionBus.h"
#include "platform/linux/loop/GLibMainQueue.h"
#include "platform/linux/desktop/KeyFileSettings.h"
#include "platform/linux/loop/ThreadQueues.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

// SIGINT and SIGTERM, caught before the bus and the display are opened. Made, it lets
// through the signals held since the process started (holdQuitSignals): one that came
// while the program started waits for the loop's first turn and then ends the program
// cleanly instead of killing it. Not movable: the sources point at it.
class QuitSignals {
  public:
    QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

  private:
    static gboolean onSignal(gpointer self);
    std::function<void()> handler_;
    SourceId sigint_;
    SourceId sigterm_;
};

// The window system the panel lives in: an X display or a Wayland compositor.
class DisplayConnection {
  public:
    virtual ~DisplayConnection() = default;
    virtual ScreenList& screens() = 0;
    virtual PointerLocation& pointer() = 0;
    // Where the camera housing is, or none; the screens report it from the next query on.
    virtual void setNotch(std::optional<Size> notch) = 0;
    virtual std::unique_ptr<PanelWindow> makePanelWindow(MainQueue& mainQueue, View& view,
                                                         const Rect& contentRect) = 0;
    virtual void flush() = 0;
    virtual void setConnectionLostHandler(std::function<void()> handler) = 0;
    // Says once on standard error that the connection is gone.
    virtual void reportLost() = 0;
    // The X connection, for services only X offers (a key grab); null on Wayland.
    virtual XConnection* xConnection() { return nullptr; }
};

// The shell services on this display; `x` is null on Wayland, where no key can be grabbed.
std::unique_ptr<ShellPlatform> makeLinuxShellPlatform(MainQueue& mainQueue, XConnection* x,
                                                      const ShellIdentity& identity);

// The application on a display with the GLib default main loop.
class LinuxApplication final : public PlatformApplication {
  public:
    LinuxApplication(std::shared_ptr<SessionBus> bus, std::unique_ptr<QuitSignals> signals,
                     std::unique_ptr<DisplayConnection> display,
                     const Environment& environment);
    ~LinuxApplication() override;

    MainQueue& mainQueue() override { return mainQueue_; }
    QueueFactory& queueFactory() override { return queues_; }
    ScreenList& screenList() override { return display_->screens(); }
    PointerLocation& pointerLocation() override { return display_->pointer(); }
    Settings& settings() override { return settings_; }
    std::unique_ptr<PanelWindow> makePanelWindow(const Rect& contentRect, View& view) override;
    void setNotch(std::optional<Size> notch) override { display_->setNotch(notch); }
    std::optional<Size> detectedNotch() const override;
    std::unique_ptr<ShellPlatform> makeShellPlatform(const ShellIdentity& identity) override;

    void setDidFinishLaunchingHandler(std::function<void()> handler) override {
        didFinishLaunching_ = std::move(handler);
    }
    void setWillTerminateHandler(std::function<void()> handler) override {
        willTerminate_ = std::move(handler);
    }
    int run() override;
    void terminate() override;


  private:
    void connectionLost();

    // Connected before the display is opened, so the two handshakes overlap; the tray and
    // the one-instance claim take it up later.
    std::shared_ptr<SessionBus> bus_;
    std::unique_ptr<QuitSignals> signals_;
    std::unique_ptr<DisplayConnection> display_;
    GLibMainQueue mainQueue_;
    ThreadQueueFactory queues_;
    KeyFileSettings settings_;
    MainLoopPtr loop_;
    std::function<void()> didFinishLaunching_;
    std::function<void()> willTerminate_;
    bool terminating_ = false;
    int exitStatus_ = 0;
};

}  // namespace lm
