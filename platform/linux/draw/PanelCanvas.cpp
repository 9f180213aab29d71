#include "platform/linux/draw/PanelCanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/loop/EventSource.h"

namespace lm {

SourcePtr makeRedrawSource(std::function<bool()> needed, std::function<void()> redraw) {
    // Below GTK's redraw priority's neighbours, above ordinary idle work.
    return attachEventSource("panel redraw", G_PRIORITY_HIGH_IDLE + 10,
                             {needed, needed, std::move(redraw)});
}

Rect PanelCanvas::viewInPanel(const View& view, Size panelSize) {
    return topCentred(view.size(), panelSize);
}

std::uint64_t PanelCanvas::layerSignature(const View& view) const {
    // Change counts only grow, so their sum changes whenever any of them does.
    std::uint64_t sum = view.sublayers().size();
    for (const auto& layer : view.sublayers())
        sum += layer->changeCount();
    return sum;
}

bool PanelCanvas::needsRedraw(const View& view, Size panelSize) const {
    if (fullRedraw_)
        return true;
    const double alpha = view.alphaValue();
    // Nothing of a transparent view shows, whatever changes inside it.
    if (alpha <= 0)
        return drawnAlpha_ > 0;
    return alpha != drawnAlpha_ || view.needsLayout() || view.needsDisplay() ||
           !(viewInPanel(view, panelSize) == drawnViewFrame_) ||
           layerSignature(view) != drawnSignature_;
}

Rect PanelCanvas::redraw(View& view, Size panelSize, double scale, int pixelWidth,
                         int pixelHeight) {
    if (!image_ || cairo_image_surface_get_width(image_.get()) != pixelWidth ||
        cairo_image_surface_get_height(image_.get()) != pixelHeight) {
        image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
        fullRedraw_ = true;
    }
    const double s = scale;
    const double alpha = std::clamp(view.alphaValue(), 0.0, 1.0);
    const Rect placed = viewInPanel(view, panelSize);

    CairoContext cr(cairo_create(image_.get()));
    const bool all = fullRedraw_ || (alpha <= 0 && drawnAlpha_ > 0) ||
                     (alpha > 0 && (drawnAlpha_ <= 0 || !(placed == drawnViewFrame_)));
    Rect damage;
    if (all) {
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    }
    if (alpha > 0) {
        cairo_scale(cr.get(), s, s);
        cairo_translate(cr.get(), placed.x, placed.y);
        const Rect changed = renderer_.render(
            cr.get(), view, s, alpha,
            all ? ViewRenderer::Mode::Everything : ViewRenderer::Mode::ChangedOnly);
        if (!all && changed.width > 0 && changed.height > 0) {
            const double x0 = std::floor((placed.x + changed.x) * s);
            const double y0 = std::floor((placed.y + changed.y) * s);
            const double x1 = std::ceil((placed.x + changed.maxX()) * s);
            const double y1 = std::ceil((placed.y + changed.maxY()) * s);
            damage = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    cr.reset();
    cairo_surface_flush(image_.get());
    if (all)
        damage = {0, 0, double(pixelWidth), double(pixelHeight)};
    drawnAlpha_ = alpha;
    drawnViewFrame_ = placed;
    drawnSignature_ = layerSignature(view);
    fullRedraw_ = false;
    return damage;
}

}  // namespace lm
