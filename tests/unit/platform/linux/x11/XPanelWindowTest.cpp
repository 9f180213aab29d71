#include "platform/linux/x11/XPanelWindow.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "support/FakeDispatch.h"
#include "unit/platform/linux/x11/XvfbServer.h"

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

// The HUD's outline with a white mark at the middle of its top edge.
class MarkedView : public RoundedView {
  public:
    using RoundedView::RoundedView;
    void draw(Canvas* context) override {
        RoundedView::draw(context);
        context->fillRect({bounds().width / 2 - 3, 0, 6, 6}, Color::white(1, 1));
    }
};

// What the panel says about the pointer, in order: 1 entered, 0 left, 2 pressed.
class RecordingHandler final : public PanelPointerHandler {
  public:
    void pointerInside(bool inside) override { said.push_back(inside ? 1 : 0); }
    void pressed() override { said.push_back(2); }
    std::vector<int> said;
};

// Runs the main loop and the connection's events until `done`; false if it never is (a
// deadline only for a server that stopped answering).
bool runUntil(XConnection& x, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        xcb_flush(x.get());
        pollfd p{xcb_get_file_descriptor(x.get()), POLLIN, 0};
        poll(&p, 1, 5);
        x.dispatchPending();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    return true;
}

XcbPtr<xcb_get_geometry_reply_t> geometryOf(xcb_connection_t* c, xcb_window_t window) {
    return XcbPtr<xcb_get_geometry_reply_t>(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
}

// The red channel of one pixel of a window, or -1 when it cannot be read.
int redAt(xcb_connection_t* c, xcb_window_t window, int x, int y) {
    XcbPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(x),
                                          std::int16_t(y), 1, 1, ~0u),
                            nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return -1;
    return xcb_get_image_data(image.get())[2];
}

bool covers(const std::vector<xcb_rectangle_t>& shape, int x, int y) {
    return std::any_of(shape.begin(), shape.end(), [&](const xcb_rectangle_t& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

// A private server (no compositing manager) and a connection to it with its screens.
class XPanelWindowOnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        x = server.connect();
        ASSERT_TRUE(x);
        screens.emplace(*x, std::nullopt);
        c = x->get();
    }

    test::XvfbServer server;
    std::unique_ptr<XConnection> x;
    std::optional<XScreenList> screens;
    test::FakeDispatch dispatch;
    xcb_connection_t* c = nullptr;
};

// Without a compositing manager the window is cut to what it shows. While it grows out of
// the notch or shrinks back, it shows only the top of the view hanging from its top edge:
// its lower corners are still round, never a black box with square corners.
TEST_F(XPanelWindowOnServer, AFrameOnTheWayShowsRoundLowerCorners) {
    constexpr double kViewWidth = 560, kViewHeight = 124;
    RoundedView view({kViewWidth, kViewHeight});
    XPanelWindow panel(*x, *screens, dispatch.mainQueue(), view, {360, 676, 206, 38});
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

// The pointer crossing onto the panel and off it reaches the handler, once per crossing,
// whether the window itself takes the pointer (the view shows) or its input-only stand-in
// (the view is transparent, so the window's shape is empty).
TEST_F(XPanelWindowOnServer, CrossingsReachThePointerHandler) {
    for (const double alpha : {1.0, 0.0}) {
        SCOPED_TRACE(alpha);
        RoundedView view({560, 124});
        XPanelWindow panel(*x, *screens, dispatch.mainQueue(), view, {360, 676, 560, 124});
        RecordingHandler handler;
        panel.setPointerHandler(&handler);
        view.setAlphaValue(alpha);
        panel.orderFrontRegardless();
        panel.setFrame(panel.frame(), true);
        auto g = geometryOf(c, panel.windowId());
        ASSERT_TRUE(g);
        // Well inside the outline, away from its round corners.
        xcb_warp_pointer(c, XCB_NONE, x->root(), 0, 0, 0, 0, std::int16_t(g->x + g->width / 2),
                         std::int16_t(g->y + 10));
        EXPECT_TRUE(runUntil(*x, [&] { return !handler.said.empty(); }));
        xcb_warp_pointer(c, XCB_NONE, x->root(), 0, 0, 0, 0, std::int16_t(g->x + g->width / 2),
                         std::int16_t(g->y + g->height + 40));
        EXPECT_TRUE(runUntil(*x, [&] { return handler.said.size() >= 2; }));
        EXPECT_EQ(handler.said, (std::vector<int>{1, 0}));
    }
}

// Every step of an animation shows the view hanging from the window's top edge, centred:
// the mark at the middle of the view's top edge is at the middle of the window's.
TEST_F(XPanelWindowOnServer, TheViewHangsFromTheTopCentreWhileTheWindowGrows) {
    MarkedView view({560, 124});
    const Rect collapsed{557, 676, 166, 38};
    const Rect expanded{360, 590, 560, 124};
    XPanelWindow panel(*x, *screens, dispatch.mainQueue(), view, collapsed);
    view.setAlphaValue(0);
    panel.orderFrontRegardless();
    // Long enough to be caught on the way on any machine; the test ends it early.
    panel.animate(expanded, 1, 20, TimingCurve::EaseOut, {});
    XcbPtr<xcb_get_geometry_reply_t> g;
    ASSERT_TRUE(runUntil(*x, [&] {
        g = geometryOf(c, panel.windowId());
        return g && g->width > 166 && g->width < 560;
    }));
    EXPECT_TRUE(panel.isAnimating());
    const int middle = g->width / 2;
    EXPECT_GT(redAt(c, panel.windowId(), middle, 1), 200) << "no mark at the top middle";
    EXPECT_LT(redAt(c, panel.windowId(), middle, 10), 50) << "the mark is not at the top";
    EXPECT_LT(redAt(c, panel.windowId(), middle - 10, 1), 50) << "the mark is off centre";
    panel.setFrame(expanded, true);
}

}  // namespace
}  // namespace lm
