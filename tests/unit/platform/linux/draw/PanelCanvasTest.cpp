#include "platform/linux/draw/PanelCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Layers.h"
#include "support/GeometryPrinting.h"

namespace lm {
namespace {

// A 100 x 40 point view filling a panel of the same size, two plain layers far apart,
// drawn at two pixels a point into 200 x 80 pixels.
struct CanvasFixture {
    CanvasFixture() : view(Size{100, 40}) {
        for (double x : {5.0, 70.0}) {
            auto layer = std::make_shared<PlainLayer>();
            layer->setFrame({x, 10, 20, 10});
            layer->setBackgroundColor(Color::white(1, 1));
            view.addSublayer(layer);
            layers.push_back(layer);
        }
    }
    const PanelCanvas::Damage& plan(double alpha = 1) {
        return canvas.plan(view, {100, 40}, 2, 200, 80, alpha);
    }
    std::uint32_t pixel(const PixelImage& image, int x, int y) {
        std::uint32_t p;
        std::memcpy(&p, image.pixels().data + y * image.pixels().stride + x * 4, sizeof p);
        return p;
    }

    View view;
    std::vector<std::shared_ptr<PlainLayer>> layers;
    PanelCanvas canvas;
};

// The first frame and one at a new opacity repaint everything; a layer that changes only
// its own pixels, grown to whole pixels; a layer reaching past the panel only what is inside.
TEST(PanelCanvas, AFrameRepaintsOnlyTheAreasOfTheLayersThatChanged) {
    CanvasFixture f;
    EXPECT_TRUE(f.plan().whole);
    EXPECT_FALSE(f.canvas.needsRedraw(f.view, {100, 40}, 1));
    EXPECT_TRUE(f.plan().areas.empty()) << "nothing changed";

    f.layers[1]->setBackgroundColor(Color::white(0.5, 1));
    EXPECT_TRUE(f.canvas.needsRedraw(f.view, {100, 40}, 1));
    const PanelCanvas::Damage& one = f.plan();
    EXPECT_FALSE(one.whole);
    EXPECT_EQ(one.areas, (std::vector<Rect>{{140, 20, 40, 20}}));

    f.layers[0]->setBackgroundColor(Color::white(0.5, 1));
    f.layers[1]->setFrame({90.25, 10, 20, 10});
    const PanelCanvas::Damage& two = f.plan();
    ASSERT_EQ(two.areas.size(), 2u) << "two areas far apart are sent apart";
    EXPECT_EQ(two.areas[0], (Rect{10, 20, 40, 20}));
    EXPECT_EQ(two.areas[1], (Rect{140, 20, 60, 20})) << "old and new place, cut at the edge";

    EXPECT_TRUE(f.canvas.needsRedraw(f.view, {100, 40}, 0.5));
    EXPECT_TRUE(f.plan(0.5).whole);
}

// A window system with two buffers draws into the one that holds the frame before the last:
// what the last frame changed is copied over from the buffer it went into, and only the new
// change is drawn.
TEST(PanelCanvas, ABufferTwoFramesOldIsBroughtUpToTheLastFrame) {
    CanvasFixture f;
    PixelImage a(200, 80), b(200, 80);
    f.plan();
    f.canvas.draw(f.view, a.pixels());
    f.canvas.catchUp(b.pixels(), 0, a.pixels());
    EXPECT_TRUE(f.plan().whole) << "a buffer of unknown pixels is drawn whole";
    f.canvas.draw(f.view, b.pixels());

    f.layers[0]->setBackgroundColor(Color::black());
    f.canvas.catchUp(a.pixels(), 2, b.pixels());
    f.plan();
    f.canvas.draw(f.view, a.pixels());
    EXPECT_EQ(f.pixel(a, 30, 30), 0xFF000000u);
    f.layers[1]->setBackgroundColor(Color::black());
    f.canvas.catchUp(b.pixels(), 2, a.pixels());
    EXPECT_FALSE(f.plan().whole);
    f.canvas.draw(f.view, b.pixels());
    EXPECT_EQ(f.pixel(b, 30, 30), 0xFF000000u) << "the last frame's change was not brought over";
    EXPECT_EQ(f.pixel(b, 150, 30), 0xFF000000u);
    EXPECT_EQ(f.pixel(b, 150, 60), 0u) << "outside the layers";
}

}  // namespace
}  // namespace lm
