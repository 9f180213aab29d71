#include <gtest/gtest.h>

#include "platform/View.h"
#include "support/GeometryPrinting.h"

namespace lm {
namespace {

// The HUD view (560 x 124) in its panel at the sizes the panel takes: the collapsed strip,
// frames on the way, the open panel, and ones of odd widths where the half point rounds.
TEST(TopCentred, HangsFromTheTopEdgeCentred) {
    const struct {
        const char* name;
        Size window;
        double x;
    } cases[] = {
        {"open", {560, 124}, 0},
        {"collapsed", {166, 38}, -197},
        {"narrower by an odd width", {165, 38}, -198},
        {"wider by one", {561, 124}, 1},
        {"taller", {560, 200}, 0},
        {"on the way", {300, 70}, -130},
        {"wider", {600, 50}, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(topCentred({560, 124}, c.window), (Rect{c.x, 0, 560, 124})) << c.name;
}

}  // namespace
}  // namespace lm
