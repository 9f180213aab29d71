// Cost of showing one sample in the HUD: assigning the record and repainting what changed,
// against a full repaint, at two pixels a point.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "hud/StatsView.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/draw/ViewRenderer.h"

namespace {

// Each record differs from the one before in CPU load, used memory and download rate, while the
// other values stay fixed, so a pass meets both changed and unchanged texts. The three steps
// repeat after 90, 7 and 13 records: i = 100 gives cpu 0.05 + 10 / 100 = 0.15.
lm::Metrics record(int i) {
    lm::Metrics m;
    m.cpu = 0.05 + (i % 90) / 100.0;
    m.gpu = 0.63;
    m.ramUsed = 31200000000ULL + static_cast<std::uint64_t>(i % 7) * 100000000ULL;
    m.ramTotal = 51539607552ULL;
    m.down = 13002342 + (i % 13) * 250000.0;
    m.up = 348000;
    return m;
}

void run(benchmark::State& state, lm::ViewRenderer::Mode mode) {
    const lm::Graphics graphics = lm::systemGraphics();
    lm::StatsView view(lm::Size{560, 129}, graphics.layers, graphics.measurer);
    lm::ViewRenderer renderer;
    // The view's 560 x 129 points at two pixels each make 1120 x 258 pixels.
    lm::CairoSurface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1120, 258));
    lm::CairoContext cr(cairo_create(image.get()));
    cairo_scale(cr.get(), 2, 2);
    // Painting once before the loop keeps the first frame out of the timing.
    renderer.render(cr.get(), view, 2, 1);
    int i = 0;
    for (auto _ : state) {
        view.setMetrics(record(++i));
        renderer.render(cr.get(), view, 2, 1, mode);
    }
    cairo_surface_flush(image.get());
}

void BM_SampleChangedOnly(benchmark::State& state) {
    run(state, lm::ViewRenderer::Mode::ChangedOnly);
}
void BM_SampleEverything(benchmark::State& state) {
    run(state, lm::ViewRenderer::Mode::Everything);
}

BENCHMARK(BM_SampleChangedOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleEverything)->Unit(benchmark::kMicrosecond);

}  // namespace
