#include "platform/linux/x11/XPanelWindow.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <algorithm>
#include <vector>

#include "unit/platform/linux/x11/XvfbServer.h"
#include "support/FakeDispatch.h"

namespace lm {
namespace {

// A black panel with round lower corners, as the HUD is drawn.
class RoundedView : public View {
  public:
    using View::View;
    static constexpr double kRadius = 24;
    void draw(Canvas* context) override {
        const double w = bounds().width, h = bounds().height, r = kRadius;
        Path panel;
        panel.moveTo({0, 0});
        panel.lineTo({w, 0});
        panel.lineTo({w, h - r});
        panel.appendArc({w - r, h - r}, r, 0, 90);
        panel.lineTo({r, h});
        panel.appendArc({r, h - r}, r, 90, 180);
        panel.close();
        context->fillPath(panel, Color::black());
    }
};

bool covers(const std::vector<xcb_rectangle_t>& shape, int x, int y) {
    return std::any_of(shape.begin(), shape.end(), [&](const xcb_rectangle_t& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

// Without a compositing manager the window is cut to what it shows. While it grows out of
// the notch or shrinks back, it shows only the top of the view hanging from its top edge:
// its lower corners are still round, never a black box with square corners.
TEST(XPanelWindowOnServer, AFrameOnTheWayShowsRoundLowerCorners) {
    test::XvfbServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    std::unique_ptr<XConnection> x = server.connect();
    ASSERT_TRUE(x);
    XScreenList screens(*x, std::nullopt);
    test::FakeDispatch dispatch;
    constexpr double kViewWidth = 560, kViewHeight = 124;
    RoundedView view({0, 0, kViewWidth, kViewHeight});
    XPanelWindow panel(*x, screens, dispatch.mainQueue(), view, {360, 676, 206, 38});
    panel.setContentResizedHandler([&](Size) {
        // Hanging from the top edge, centred, as the panel's content keeps it.
        const Rect f = panel.frame();
        view.setFrame({(f.width - kViewWidth) / 2, f.height - kViewHeight, kViewWidth,
                       kViewHeight});
    });
    panel.orderFrontRegardless();
    view.setAlphaValue(1);

    struct Frame {
        const char* name;
        Rect frame;
    };
    const Frame frames[] = {
        {"a third of the way", {450, 640, 300, 70}},
        {"two thirds of the way", {400, 600, 460, 100}},
        {"open", {360, 676 + 38 - kViewHeight, kViewWidth, kViewHeight}},
    };
    xcb_connection_t* c = x->get();
    for (const Frame& f : frames) {
        panel.setFrame(f.frame, true);
        XcbPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, panel.windowId()), nullptr));
        XcbPtr<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, panel.windowId(), XCB_SHAPE_SK_BOUNDING), nullptr));
        ASSERT_TRUE(geometry && reply) << f.name;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        const std::vector<xcb_rectangle_t> shape(
            r, r + xcb_shape_get_rectangles_rectangles_length(reply.get()));
        const int w = geometry->width, h = geometry->height;
        // The top edge lies at the screen's, square; the lower corners are round.
        EXPECT_TRUE(covers(shape, 0, 0) && covers(shape, w - 1, 0)) << f.name;
        EXPECT_TRUE(covers(shape, w / 2, h - 1)) << f.name << ": the bottom edge is cut away";
        EXPECT_FALSE(covers(shape, 0, h - 1)) << f.name << ": square lower left corner";
        EXPECT_FALSE(covers(shape, w - 1, h - 1)) << f.name << ": square lower right corner";
        EXPECT_FALSE(covers(shape, 3, h - 3)) << f.name << ": the corner is not round";
        EXPECT_TRUE(covers(shape, 3, h - 1 - int(RoundedView::kRadius))) << f.name;
    }
}

}  // namespace
}  // namespace lm
