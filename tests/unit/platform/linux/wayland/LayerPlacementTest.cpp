#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/linux/wayland/LayerPlacement.h"
#include "support/GeometryPrinting.h"

namespace lm {
namespace {

[[maybe_unused]] void PrintTo(const LayerRequest& r, std::ostream* os) {
    *os << r.width << "x" << r.height << " top " << r.marginTop;
}

// A 1280 x 800 output as the first one, and a second one to its right that is 1080 tall, so
// its top edge is 280 points higher.
constexpr Rect kFirst{0, 0, 1280, 800};
constexpr Rect kSecond{1280, 0, 1920, 1080};

struct PlacementCase {
    const char* name;
    Rect frame;
    Rect output;
    LayerRequest request;
    // The configure event the compositor answers with, and the frame that then shows.
    std::uint32_t configuredWidth, configuredHeight;
    Rect shown;
};

class LayerPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(LayerPlacement, RequestAndConfigureGiveBackTheFrame) {
    const PlacementCase& c = GetParam();
    const LayerRequest request = layerRequestFor(c.frame, c.output);
    EXPECT_EQ(request, c.request);
    EXPECT_EQ(frameFromConfigure(c.configuredWidth, c.configuredHeight, request, c.output),
              c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerPlacement,
    testing::Values(
        // The collapsed frame over a 200 x 32 notch reaches 3 points above the top edge.
        PlacementCase{"collapsedAboveTheEdge", {537, 765, 206, 38}, kFirst, {206, 38, -3},
                      206, 38, {537, 765, 206, 38}},
        PlacementCase{"expanded", {360, 676, 560, 124}, kFirst, {560, 124, 0},
                      560, 124, {360, 676, 560, 124}},
        // A zero in the configure event leaves our own size.
        PlacementCase{"zeroConfigure", {360, 676, 560, 124}, kFirst, {560, 124, 0},
                      0, 0, {360, 676, 560, 124}},
        // The compositor's size wins over the requested one.
        PlacementCase{"compositorSize", {360, 676, 560, 124}, kFirst, {560, 124, 0},
                      500, 100, {390, 700, 500, 100}},
        // Mid-animation frames are fractional; the request rounds, the compositor centres
        // in whole units with the odd half on the left.
        PlacementCase{"fractional", {448.6, 720.4, 382.8, 81.2}, kFirst, {383, 81, -2},
                      383, 81, {448, 721, 383, 81}},
        // On another output the margin counts from that output's own top edge.
        PlacementCase{"secondOutput", {1960, 956, 560, 124}, kSecond, {560, 124, 0},
                      560, 124, {1960, 956, 560, 124}},
        PlacementCase{"neverEmpty", {640, 800, 0, 0.2}, kFirst, {1, 1, 0}, 1, 1,
                      {639, 799, 1, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(PointerAfterLeave, LiesOutsideTheFrameNextToWhereItWas) {
    const Rect frame{537, 765, 206, 38};
    struct Case {
        Point last, expected;
    };
    const Case cases[] = {
        {{600, 802}, {600, 803}},    // left across the top edge
        {{538, 780}, {std::nextafter(537.0, -1.0), 780}},  // across the left edge
        {{742.5, 780}, {743, 780}},  // across the right edge
        {{640, 765.5}, {640, std::nextafter(765.0, 0.0)}},  // across the bottom edge
        {{100, 100}, {100, 100}},    // already outside: unchanged
    };
    for (const Case& c : cases) {
        const Point p = outsideOf(frame, c.last);
        EXPECT_EQ(p, c.expected) << c.last.x << "," << c.last.y;
        EXPECT_FALSE(frame.contains(p));
    }
}

}  // namespace
}  // namespace lm
