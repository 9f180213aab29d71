#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Application.h"
#include "platform/ShellPlatform.h"
#include "support/FakeDispatch.h"
#include "support/FakePanelWindow.h"
#include "support/FakeScreens.h"
#include "support/FakeSettings.h"

namespace lm::test {

// An application object whose event loop is a script: run() reports the end of launching,
// then runs `loop` (the user's session), and returns `exitStatus`.
class FakePlatformApplication final : public PlatformApplication {
  public:
    MainQueue& mainQueue() override { return dispatch.mainQueue(); }
    std::unique_ptr<ShellPlatform> makeShellPlatform(const ShellIdentity&) override {
        return nullptr;
    }
    QueueFactory& queueFactory() override { return dispatch.queueFactory(); }
    ScreenList& screenList() override { return screens; }
    PointerLocation& pointerLocation() override { return pointer; }
    Settings& settings() override { return store; }
    std::unique_ptr<PanelWindow> makePanelWindow(const Rect&, View&) override {
        return nullptr;
    }

    void setNotch(std::optional<Size> value) override { notches.push_back(value); }
    std::optional<Size> detectedNotch() const override {
        ++detections;
        return detected;
    }

    void setDidFinishLaunchingHandler(std::function<void()> handler) override {
        didFinishLaunching = std::move(handler);
    }
    void setWillTerminateHandler(std::function<void()> handler) override {
        willTerminate = std::move(handler);
    }
    int run() override {
        ++runs;
        if (didFinishLaunching)
            didFinishLaunching();
        if (loop)
            loop();
        return exitStatus;
    }
    void terminate() override {
        if (terminated)
            return;
        terminated = true;
        if (willTerminate)
            willTerminate();
    }

    FakeDispatch dispatch;
    FakeScreens screens;
    FakePointer pointer;
    FakeSettings store;
    std::function<void()> didFinishLaunching;
    std::function<void()> willTerminate;
    std::function<void()> loop;
    std::vector<std::optional<Size>> notches;  // every setNotch, in order
    std::optional<Size> detected;
    mutable int detections = 0;
    int exitStatus = 0;
    int runs = 0;
    bool terminated = false;
};

}  // namespace lm::test
