#include "platform/linux/draw/PanelCanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/loop/EventSource.h"

namespace lm {

namespace {

// cairo's view of a buffer's pixels, for as long as one drawing takes.
CairoSurface surfaceOver(const PixelBuffer& buffer) {
    return CairoSurface(cairo_image_surface_create_for_data(
        buffer.data, CAIRO_FORMAT_ARGB32, buffer.width, buffer.height, buffer.stride));
}

}  // namespace

SourcePtr makeRedrawSource(std::function<bool()> needed, std::function<void()> redraw) {
    // Below GTK's redraw priority's neighbours, above ordinary idle work.
    return attachEventSource("panel redraw", G_PRIORITY_HIGH_IDLE + 10,
                             {needed, needed, std::move(redraw)});
}

std::uint64_t PanelCanvas::layerSignature(const View& view) const {
    // Change counts only grow, so their sum changes whenever any of them does.
    std::uint64_t sum = view.sublayers().size();
    for (const auto& layer : view.sublayers())
        sum += layer->changeCount();
    return sum;
}

bool PanelCanvas::needsRedraw(const View& view, Size panelSize, double alpha) const {
    if (fullRedraw_)
        return true;
    // Nothing of a transparent view shows, whatever changes inside it.
    if (alpha <= 0)
        return drawnAlpha_ > 0;
    return alpha != drawnAlpha_ || view.needsLayout() || view.needsDisplay() ||
           !(topCentred(view.size(), panelSize) == drawnViewFrame_) ||
           layerSignature(view) != drawnSignature_;
}

const PanelCanvas::Damage& PanelCanvas::plan(View& view, Size panelSize, double scale,
                                             int width, int height, double alpha) {
    const double s = scale;
    const Rect placed = topCentred(view.size(), panelSize);
    // A display pass, a new size, scale or opacity of the view changes all of it.
    const bool everything = alpha > 0 && renderer_.prepare(view, s, alpha);
    damage_.whole = fullRedraw_ || everything || width != drawnWidth_ || height != drawnHeight_ ||
                    (alpha <= 0 && drawnAlpha_ > 0) ||
                    (alpha > 0 && (drawnAlpha_ <= 0 || !(placed == drawnViewFrame_)));
    damage_.areas.clear();
    if (damage_.whole) {
        damage_.areas.push_back({0, 0, double(width), double(height)});
    } else if (alpha > 0) {
        for (const Rect& area : renderer_.changedAreas()) {
            const double x0 = std::max(0.0, std::floor((placed.x + area.x) * s));
            const double y0 = std::max(0.0, std::floor((placed.y + area.y) * s));
            const double x1 = std::min(double(width), std::ceil((placed.x + area.maxX()) * s));
            const double y1 = std::min(double(height), std::ceil((placed.y + area.maxY()) * s));
            if (x1 > x0 && y1 > y0)
                damage_.areas.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }
    scale_ = s;
    alpha_ = alpha;
    placed_ = placed;
    drawnWidth_ = width;
    drawnHeight_ = height;
    drawnAlpha_ = alpha;
    drawnViewFrame_ = placed;
    drawnSignature_ = layerSignature(view);
    fullRedraw_ = false;
    return damage_;
}

void PanelCanvas::catchUp(const PixelBuffer& buffer, int age, const PixelBuffer& last) {
    carry_.reset();
    if (age == 1)
        return;
    if (age != 2 || buffer.width != last.width || buffer.height != last.height) {
        fullRedraw_ = true;
        return;
    }
    // Copied when the frame is drawn, unless it repaints everything anyway.
    carry_ = Carry{last, damage_.areas};
}

void PanelCanvas::draw(View& view, const PixelBuffer& buffer) {
    if (carry_ && !damage_.whole) {
        const PixelBuffer& from = carry_->from;
        for (const Rect& a : carry_->areas) {
            const int x = int(a.x), w = int(a.width);
            for (int y = int(a.y); y < int(a.maxY()); ++y)
                std::memcpy(buffer.data + std::ptrdiff_t(y) * buffer.stride + x * 4,
                            from.data + std::ptrdiff_t(y) * from.stride + x * 4,
                            std::size_t(w) * 4);
        }
    }
    carry_.reset();
    if (damage_.areas.empty())
        return;
    CairoSurface surface = surfaceOver(buffer);
    CairoContext cr(cairo_create(surface.get()));
    cairo_translate(cr.get(), -buffer.x, -buffer.y);
    if (damage_.whole) {
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    }
    if (alpha_ > 0) {
        cairo_scale(cr.get(), scale_, scale_);
        cairo_translate(cr.get(), placed_.x, placed_.y);
        renderer_.paint(cr.get(), view, scale_,
                        damage_.whole ? ViewRenderer::Mode::Everything
                                      : ViewRenderer::Mode::ChangedOnly);
    }
    cr.reset();
    cairo_surface_flush(surface.get());
}

void PanelCanvas::drawView(View& view, const PixelBuffer& buffer) {
    CairoSurface surface = surfaceOver(buffer);
    CairoContext cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale_, scale_);
    renderer_.paint(cr.get(), view, scale_, ViewRenderer::Mode::Everything);
    cr.reset();
    cairo_surface_flush(surface.get());
}

}  // namespace lm
