#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/loop/GLibMainQueue.h"
#include "platform/linux/desktop/KeyFileSettings.h"
#include "platform/linux/loop/ThreadQueues.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XPointerLocation.h"
#include "platform/linux/x11/XScreenList.h"

namespace lm {

// SIGINT and SIGTERM, caught from the start on, before the display is opened: a signal that
// comes while the program starts waits for the loop's first turn and then ends the program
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

// The application on an X display with the GLib default main loop. Other Linux services
// (a key grab, for one) reach the display through xConnection().
class LinuxApplication final : public PlatformApplication {
  public:
    LinuxApplication(std::unique_ptr<QuitSignals> signals, std::unique_ptr<XConnection> x,
                     const Environment& environment);
    ~LinuxApplication() override;

    MainQueue& mainQueue() override { return mainQueue_; }
    QueueFactory& queueFactory() override { return queues_; }
    ScreenList& screenList() override { return screens_; }
    PointerLocation& pointerLocation() override { return pointer_; }
    Settings& settings() override { return settings_; }
    std::unique_ptr<PanelWindow> makePanelWindow(const Rect& contentRect, StatsView& view) override;
    void setNotch(std::optional<Size> notch) override { screens_.setNotch(notch); }
    std::optional<Size> detectedNotch() const override;

    void setDidFinishLaunchingHandler(std::function<void()> handler) override {
        didFinishLaunching_ = std::move(handler);
    }
    void setWillTerminateHandler(std::function<void()> handler) override {
        willTerminate_ = std::move(handler);
    }
    int run() override;
    void terminate() override;

    XConnection& xConnection() { return *x_; }

  private:
    void connectionLost();

    std::unique_ptr<QuitSignals> signals_;
    std::unique_ptr<XConnection> x_;
    GLibMainQueue mainQueue_;
    ThreadQueueFactory queues_;
    XScreenList screens_;
    XPointerLocation pointer_;
    KeyFileSettings settings_;
    MainLoopPtr loop_;
    std::function<void()> didFinishLaunching_;
    std::function<void()> willTerminate_;
    bool terminating_ = false;
    int exitStatus_ = 0;
};

}  // namespace lm
