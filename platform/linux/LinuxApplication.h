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

// The application on an X display with the GLib default main loop. Other Linux services
// (a key grab, for one) reach the display through xConnection().
class LinuxApplication final : public PlatformApplication {
  public:
    LinuxApplication(std::unique_ptr<XConnection> x, const Environment& environment);
    ~LinuxApplication() override;

    MainQueue& mainQueue() override { return mainQueue_; }
    QueueFactory& queueFactory() override { return queues_; }
    ScreenList& screenList() override { return screens_; }
    PointerLocation& pointerLocation() override { return pointer_; }
    Settings& settings() override { return settings_; }
    std::unique_ptr<PanelWindow> makePanelWindow(const Rect& contentRect, View& view) override;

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
    static gboolean onSignal(gpointer self);
    void connectionLost();

    std::unique_ptr<XConnection> x_;
    GLibMainQueue mainQueue_;
    ThreadQueueFactory queues_;
    XScreenList screens_;
    XPointerLocation pointer_;
    KeyFileSettings settings_;
    MainLoopPtr loop_;
    SourceId sigint_;
    SourceId sigterm_;
    std::function<void()> didFinishLaunching_;
    std::function<void()> willTerminate_;
    bool terminating_ = false;
    int exitStatus_ = 0;
};

}  // namespace lm
