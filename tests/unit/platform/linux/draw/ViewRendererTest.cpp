#include "platform/linux/draw/ViewRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/SnapshotMode.h"
#include "hud/StatsView.h"
#include "platform/linux/draw/CairoGraphics.h"
#include "platform/linux/draw/CairoHandles.h"
#include "support/GeometryPrinting.h"
#include "support/Pixels.h"

namespace lm {
namespace {

using test::pixelAt;
using test::Rgba;

bool overlaps(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

bool covers(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() &&
           outer.maxX() >= inner.maxX() && outer.maxY() >= inner.maxY();
}

// A 560 x 129 view drawn at two pixels a point into an image, as a window host would.
class ViewRendererTest : public ::testing::Test {
  protected:
    ViewRendererTest()
        : graphics(systemGraphics()),
          view(Size{560, 129}, graphics.layers, graphics.measurer),
          image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258)),
          cr(cairo_create(image.get())) {
        cairo_scale(cr.get(), 2, 2);
    }

    Rect render(double alpha = 1, ViewRenderer::Mode mode = ViewRenderer::Mode::Everything) {
        return renderer.render(cr.get(), view, 2, alpha, mode);
    }
    CairoTextLayer& text(std::size_t i) {
        return dynamic_cast<CairoTextLayer&>(*view.sublayers().at(i));
    }
    std::vector<std::uint64_t> renderCounts() {
        std::vector<std::uint64_t> counts;
        for (std::size_t i = 0; i < 11; ++i) {
            counts.push_back(text(i).renderCount());
        }
        return counts;
    }

    Graphics graphics;
    StatsView view;
    ViewRenderer renderer;
    CairoSurface image;
    CairoContext cr;
};

TEST_F(ViewRendererTest, NewRecordRerendersOnlyChangedTextsAndNeverTheStaticContent) {
    view.setMetrics(demonstrationMetrics());
    EXPECT_EQ(render(), (Rect{0, 0, 560, 129}));
    EXPECT_EQ(renderer.staticDrawCount(), 1u);
    EXPECT_EQ(renderCounts(), std::vector<std::uint64_t>(11, 1));

    view.setMetrics(demonstrationMetrics());
    EXPECT_EQ(render(), Rect{});
    EXPECT_EQ(renderCounts(), std::vector<std::uint64_t>(11, 1));

    Metrics next = demonstrationMetrics();
    next.cpu = 0.07;
    view.setMetrics(next);
    const Rect changed = render();
    std::vector<std::uint64_t> expected(11, 1);
    expected[0] = 2;  // only the CPU number; its "%" moved but kept its contents
    EXPECT_EQ(renderCounts(), expected);
    EXPECT_EQ(renderer.staticDrawCount(), 1u);
    EXPECT_TRUE(covers(changed, text(0).frame())) << ::testing::PrintToString(changed);
    EXPECT_TRUE(covers(changed, view.sublayers()[11]->frame()));
    EXPECT_FALSE(overlaps(changed, {154.5, 0, 560, 129})) << "GPU, RAM and network untouched";

    view.setNotchHeight(32);
    EXPECT_EQ(render(), (Rect{0, 0, 560, 129}));
    EXPECT_EQ(renderer.staticDrawCount(), 2u);
}

TEST_F(ViewRendererTest, ScaleChangeRerendersTexts) {
    render();
    view.setWindowBackingScale(1);
    render();
    EXPECT_EQ(renderCounts(), std::vector<std::uint64_t>(11, 2));
}

TEST_F(ViewRendererTest, AlphaAppliesToTheWholeView) {
    view.setMetrics(demonstrationMetrics());
    render(0.5);
    // Panel: black at half opacity. A bar over its track: the group is faded as one, so the
    // track below does not show through.
    EXPECT_TRUE(test::near(pixelAt(image.get(), 560, 20), {0, 0, 0, 128}))
        << pixelAt(image.get(), 560, 20);
    EXPECT_TRUE(test::near(pixelAt(image.get(), 64, 195), {92, 171, 255, 128}))
        << pixelAt(image.get(), 64, 195);
    // Changing the alpha alone repaints everything.
    EXPECT_EQ(render(1), (Rect{0, 0, 560, 129}));
}

// A translucent view shows exactly as the opaque one painted with the alpha as one group,
// at every opacity a fade passes through.
TEST_F(ViewRendererTest, TranslucentRenderIsTheOpaqueOneFaded) {
    view.setMetrics(demonstrationMetrics());
    CairoSurface opaque(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
    CairoContext opaqueCr(cairo_create(opaque.get()));
    cairo_scale(opaqueCr.get(), 2, 2);
    ViewRenderer().render(opaqueCr.get(), view, 2, 1);
    cairo_surface_flush(opaque.get());
    for (const double alpha : {0.03, 0.25, 0.5, 0.77, 0.99}) {
        CairoSurface faded(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
        CairoContext fadedCr(cairo_create(faded.get()));
        cairo_set_source_surface(fadedCr.get(), opaque.get(), 0, 0);
        cairo_paint_with_alpha(fadedCr.get(), alpha);
        cairo_surface_flush(faded.get());
        render(alpha);
        cairo_surface_flush(image.get());
        EXPECT_TRUE(test::samePixels(image.get(), faded.get())) << "alpha " << alpha;
    }
}

// Opaque and translucent renders replace the view's area, whatever it held: red under the
// panel's clear corners and its translucent bars must be gone.
TEST_F(ViewRendererTest, RenderReplacesWhatTheTargetHeld) {
    view.setMetrics(demonstrationMetrics());
    for (const double alpha : {1.0, 0.5}) {
        CairoSurface clean(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
        CairoContext clearCr(cairo_create(clean.get()));
        cairo_scale(clearCr.get(), 2, 2);
        ViewRenderer().render(clearCr.get(), view, 2, alpha);

        cairo_save(cr.get());
        cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
        cairo_paint(cr.get());
        cairo_restore(cr.get());
        ViewRenderer().render(cr.get(), view, 2, alpha);
        EXPECT_TRUE(test::samePixels(image.get(), clean.get())) << "alpha " << alpha;
    }
}

TEST_F(ViewRendererTest, ChangedOnlyLeavesTheRestOfTheTarget) {
    view.setMetrics(demonstrationMetrics());
    render();
    // Paint markers where the next render must not and must reach.
    cairo_save(cr.get());
    cairo_identity_matrix(cr.get());
    cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
    cairo_rectangle(cr.get(), 700, 20, 4, 4);  // network column, away from any change
    cairo_rectangle(cr.get(), 48, 140, 4, 4);  // inside the CPU number
    cairo_fill(cr.get());
    cairo_restore(cr.get());

    Metrics next = demonstrationMetrics();
    next.cpu = 0.88;
    view.setMetrics(next);
    render(1, ViewRenderer::Mode::ChangedOnly);
    EXPECT_TRUE(test::near(pixelAt(image.get(), 701, 21), {255, 0, 0, 255}));
    const Rgba repainted = pixelAt(image.get(), 49, 141);
    EXPECT_FALSE(test::near(repainted, {255, 0, 0, 255})) << repainted;
}

// A host that draws each changed area into an image of its own gets there the pixels a
// whole new drawing of the view gives.
TEST_F(ViewRendererTest, ChangedAreasPaintedIntoPiecesMatchAWholeDrawing) {
    view.setMetrics(demonstrationMetrics());
    render();
    Metrics next = demonstrationMetrics();
    next.cpu = 0.88;
    next.down = 123456;
    view.setMetrics(next);
    EXPECT_FALSE(renderer.prepare(view, 2, 1));
    ASSERT_GE(renderer.changedAreas().size(), 2u);

    CairoSurface whole(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
    CairoContext wholeCr(cairo_create(whole.get()));
    cairo_scale(wholeCr.get(), 2, 2);
    ViewRenderer().render(wholeCr.get(), view, 2, 1);
    cairo_surface_flush(whole.get());
    for (const Rect& area : renderer.changedAreas()) {
        const int x0 = int(area.x * 2), y0 = int(area.y * 2);
        const int w = int(area.width * 2), h = int(area.height * 2);
        CairoSurface piece(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        CairoContext pieceCr(cairo_create(piece.get()));
        cairo_translate(pieceCr.get(), -x0, -y0);
        cairo_scale(pieceCr.get(), 2, 2);
        renderer.paint(pieceCr.get(), view, 2, ViewRenderer::Mode::ChangedOnly);
        cairo_surface_flush(piece.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_TRUE(
                    test::near(pixelAt(piece.get(), x, y), pixelAt(whole.get(), x0 + x, y0 + y), 0))
                    << "at " << x0 + x << "," << y0 + y;
    }
}

// Changes far apart are separate areas, repainted as such: what lies between them keeps
// its pixels, and each area covers its own layers' old and new places.
TEST_F(ViewRendererTest, ChangesFarApartAreSeparateAreas) {
    view.setMetrics(demonstrationMetrics());
    render();
    EXPECT_EQ(renderer.changedAreas(), std::vector<Rect>{(Rect{0, 0, 560, 129})});
    cairo_save(cr.get());
    cairo_identity_matrix(cr.get());
    cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
    cairo_rectangle(cr.get(), 560, 200, 4, 4);  // between the CPU and the network columns
    cairo_fill(cr.get());
    cairo_restore(cr.get());

    Metrics next = demonstrationMetrics();
    next.cpu = 0.07;
    next.down *= 7;
    view.setMetrics(next);
    const Rect bounding = render(1, ViewRenderer::Mode::ChangedOnly);
    const std::vector<Rect> areas = renderer.changedAreas();
    // The CPU number, its "%" and bar on the left; the download rate on the right.
    ASSERT_GE(areas.size(), 2u) << ::testing::PrintToString(areas);
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_FALSE(overlaps(areas[i], areas[j])) << ::testing::PrintToString(areas);
    EXPECT_TRUE(test::near(pixelAt(image.get(), 561, 201), {255, 0, 0, 255}));
    for (const Rect& a : areas) {
        EXPECT_FALSE(overlaps(a, {279, 100, 4, 4})) << ::testing::PrintToString(a);
        EXPECT_TRUE(covers(bounding, a));
    }
    // The same pixels as a full repaint: every old and new place was repainted.
    CairoSurface full(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
    CairoContext fullCr(cairo_create(full.get()));
    cairo_scale(fullCr.get(), 2, 2);
    ViewRenderer().render(fullCr.get(), view, 2, 1);
    cairo_save(fullCr.get());
    cairo_identity_matrix(fullCr.get());
    cairo_set_source_rgba(fullCr.get(), 1, 0, 0, 1);
    cairo_rectangle(fullCr.get(), 560, 200, 4, 4);
    cairo_fill(fullCr.get());
    cairo_restore(fullCr.get());
    EXPECT_TRUE(test::samePixels(image.get(), full.get()));
}

}  // namespace
}  // namespace lm
