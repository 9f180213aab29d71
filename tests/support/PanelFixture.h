#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/NotchPanelController.h"
#include "support/FakeDispatch.h"
#include "support/FakeEnvironment.h"
#include "support/FakeGraphics.h"
#include "support/FakeLog.h"
#include "support/FakeMetricsSource.h"
#include "support/FakePanelWindow.h"
#include "support/FakeScreens.h"

namespace lm::test {

// A 960 x 600 screen with a 160 x 32 notch: collapsed (397, 565, 166, 38), expanded
// (200, 476, 560, 124).
ScreenInfo notchScreen();
ScreenInfo plainScreen();

// A controller on fakes with virtual time. make() builds it; the fakes stay reachable
// through the raw pointers while the controller lives.
class PanelFixture : public testing::Test {
  protected:
    static constexpr Rect kCollapsed{397, 565, 166, 38};
    static constexpr Rect kExpanded{200, 476, 560, 124};

    void make();
    NotchPanelController& c() { return *controller; }
    // Runs what is due now (samples included) without moving the time.
    void settle() { dispatch.runUntilIdle(); }
    void advance(double seconds) { dispatch.advance(seconds); }
    std::size_t samples() const { return samplerLog->samples(); }
    // The pointer entering (true) or leaving (false) the HUD, as the panel reports it.
    void hover(bool inside) { panel->pointerHandler()->pointerInside(inside); }

    FakeDispatch dispatch;
    FakeScreens screens{{notchScreen()}};
    FakePointer pointer;
    FakeLog log;
    std::shared_ptr<FakeMetricsSource::Log> samplerLog = std::make_shared<FakeMetricsSource::Log>();
    std::vector<Metrics> delivered;        // what onMetrics received
    std::vector<std::string> deliveredOn;  // the queue each call ran on

    std::shared_ptr<NotchPanelController> controller;
    StatsView* view = nullptr;
    FakePanelWindow* panel = nullptr;
};

}  // namespace lm::test
