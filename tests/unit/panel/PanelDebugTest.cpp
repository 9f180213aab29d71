#include <gtest/gtest.h>

#include <string>

#include "support/PanelFixture.h"

namespace lm::test {
namespace {

class PanelDebugTest : public PanelFixture {
  protected:
    void SetUp() override { log.tracingOn = true; }
};

TEST_F(PanelDebugTest, ScreenLineOnEveryGeometryRefreshInOneWrite) {
    make();
    const std::string line =
        "screen.frame=(0.0, 0.0, 960.0, 600.0) visible=(0.0, 0.0, 960.0, 568.0) safeTop=32.0 "
        "left=(0.0, 568.0, 400.0, 32.0) right=(560.0, 568.0, 400.0, 32.0) "
        "notch=(400.0, 568.0, 160.0, 32.0) collapsed=(397.0, 565.0, 166.0, 38.0) "
        "expanded=(200.0, 476.0, 560.0, 124.0)\n";
    ASSERT_EQ(log.traced.size(), 1u);
    EXPECT_EQ(log.traced[0], line);
    screens.change({notchScreen()});
    ASSERT_EQ(log.traced.size(), 2u);
    EXPECT_EQ(log.traced[1], line);
    screens.change({plainScreen()});
    EXPECT_EQ(log.traced.size(), 2u);
}

TEST_F(PanelDebugTest, MouseProbeEverySecondWhileANotchExists) {
    make();
    log.traced.clear();
    pointer.location = {397, 565};
    advance(1);
    pointer.location = {563, 603};
    advance(1);
    ASSERT_EQ(log.traced.size(), 2u);
    EXPECT_EQ(log.traced[0], "mouse=(397.0, 565.0) inCollapsed=true expanded=false\n");
    EXPECT_EQ(log.traced[1], "mouse=(563.0, 603.0) inCollapsed=false expanded=false\n");

    screens.change({plainScreen()});
    advance(3);
    EXPECT_EQ(log.traced.size(), 2u);
}

TEST_F(PanelDebugTest, PanelReportOneSecondAfterExpanding) {
    make();
    pointer.location = {250.5, 500.25};
    hover(true);
    panel->finishAll();
    log.traced.clear();
    advance(1);
    ASSERT_EQ(log.traced.size(), 2u);
    EXPECT_EQ(log.traced[0], "mouse=(250.5, 500.25) inCollapsed=false expanded=true\n");
    EXPECT_EQ(log.traced[1],
              "panel=(200.0, 476.0, 560.0, 124.0) view=(0.0, 0.0, 560.0, 124.0) "
              "bounds=(0.0, 0.0, 560.0, 124.0) window=Optional((0.0, 0.0, 560.0, 124.0))\n");
}

// Closed again before the report: the line gives the collapsed panel, the view's place in
// it counted up from its lower edge, and the panel's own area.
TEST_F(PanelDebugTest, PanelReportAfterTheHudClosedAgain) {
    make();
    hover(true);
    panel->finishAll();
    c().hideExpanded();
    panel->finishAll();
    log.traced.clear();
    advance(1);
    ASSERT_EQ(log.traced.size(), 2u);
    EXPECT_EQ(log.traced[1],
              "panel=(397.0, 565.0, 166.0, 38.0) view=(-197.0, -86.0, 560.0, 124.0) "
              "bounds=(0.0, 0.0, 560.0, 124.0) window=Optional((0.0, 0.0, 166.0, 38.0))\n");
}

// Which values of LEDGEMETER_DEBUG turn tracing on is the log's rule (StandardLogTest).
// Without it the controller neither measures for the lines nor wakes once a second to.
using PanelWithoutDebug = PanelFixture;

TEST_F(PanelWithoutDebug, NoDebugLinesAndNoProbeWithoutTracing) {
    make();
    hover(true);
    advance(3);
    EXPECT_TRUE(log.traced.empty());
}

}  // namespace
}  // namespace lm::test
