#include "platform/linux/draw/ViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lm {

namespace {

bool isEmpty(const Rect& r) {
    return r.width <= 0 || r.height <= 0;
}

Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) {
        return b;
    }
    if (isEmpty(b)) {
        return a;
    }
    const double x0 = std::min(a.minX(), b.minX());
    const double y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Grown outwards to whole pixels so that a host copying the area misses no partial pixel.
Rect toPixels(const Rect& r, double scale) {
    if (isEmpty(r)) {
        return {};
    }
    const double x0 = std::floor(r.minX() * scale) / scale;
    const double y0 = std::floor(r.minY() * scale) / scale;
    const double x1 = std::ceil(r.maxX() * scale) / scale;
    const double y1 = std::ceil(r.maxY() * scale) / scale;
    return {x0, y0, x1 - x0, y1 - y0};
}

bool touches(const Rect& a, const Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() &&
           b.minY() <= a.maxY();
}

// Adds `r` to disjoint rectangles, merging it with every one it touches (and so on).
void addArea(std::vector<Rect>& areas, Rect r) {
    if (isEmpty(r))
        return;
    for (std::size_t i = 0; i < areas.size();) {
        if (touches(areas[i], r)) {
            r = unite(r, areas[i]);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    areas.push_back(r);
}

void roundedRectPath(cairo_t* cr, const Rect& rect, double radius) {
    const double r = std::min({radius, rect.width / 2, rect.height / 2});
    cairo_new_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    const double q = M_PI / 2;
    cairo_arc(cr, rect.maxX() - r, rect.minY() + r, r, -q, 0);
    cairo_arc(cr, rect.maxX() - r, rect.maxY() - r, r, 0, q);
    cairo_arc(cr, rect.minX() + r, rect.maxY() - r, r, q, 2 * q);
    cairo_arc(cr, rect.minX() + r, rect.minY() + r, r, 2 * q, 3 * q);
    cairo_close_path(cr);
}

void paintPlain(cairo_t* cr, const PlainLayer& layer) {
    const Rect f = layer.frame();
    if (isEmpty(f)) {
        return;
    }
    const Color c = layer.backgroundColor();
    roundedRectPath(cr, f, layer.cornerRadius());
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_fill(cr);
}

// Places the contents on whole device pixels: at a matching scale the copy is exact and the
// text stays as crisp as it was rendered.
void paintText(cairo_t* cr, CairoTextLayer& layer) {
    const CairoTextLayer::Contents contents = layer.contents();
    if (contents.surface == nullptr) {
        return;
    }
    double x = layer.frame().x + contents.extent.x;
    double y = layer.frame().y + contents.extent.y;
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    const double s = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1 / s, 1 / s);
    cairo_set_source_surface(cr, contents.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

ViewRenderer::ViewRenderer() : ViewRenderer(std::make_shared<const PangoText>()) {}

ViewRenderer::ViewRenderer(std::shared_ptr<const PangoText> text) : text_(std::move(text)) {}

Rect ViewRenderer::layerArea(Layer& layer) {
    if (auto* text = dynamic_cast<CairoTextLayer*>(&layer)) {
        const CairoTextLayer::Contents contents = text->contents();
        if (contents.surface == nullptr) {
            return {};
        }
        const Rect f = layer.frame();
        // One pixel of slack for the snapping in paintText().
        const double slack = 1 / (text->contentsScale() > 0 ? text->contentsScale() : 1);
        return {f.x + contents.extent.x - slack, f.y + contents.extent.y - slack,
                contents.extent.width + 2 * slack, contents.extent.height + 2 * slack};
    }
    return layer.frame();
}

Rect ViewRenderer::render(cairo_t* cr, View& view, double scale, double alpha, Mode mode) {
    prepare(view, scale, alpha);
    paint(cr, view, scale, mode);
    return changed_;
}

bool ViewRenderer::prepare(View& view, double scale, double alpha) {
    if (!(scale > 0)) {
        scale = 1;
    }
    view.layoutSubtreeIfNeeded();
    const Rect bounds = view.bounds();
    bool everything = false;

    if (!static_ || scale != staticScale_ || !(bounds.size() == staticSize_) ||
        view.needsDisplay()) {
        const int width = std::max(1, static_cast<int>(std::ceil(bounds.width * scale)));
        const int height = std::max(1, static_cast<int>(std::ceil(bounds.height * scale)));
        static_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        CairoContext scr(cairo_create(static_.get()));
        cairo_scale(scr.get(), scale, scale);
        if (cairo_status(scr.get()) == CAIRO_STATUS_SUCCESS) {
            CairoCanvas canvas(scr.get(), text_);
            view.draw(&canvas);
        } else {
            view.draw(nullptr);
        }
        cairo_surface_flush(static_.get());
        view.setNeedsDisplay(false);
        staticScale_ = scale;
        staticSize_ = bounds.size();
        ++staticDrawCount_;
        everything = true;
    }
    if (alpha != lastAlpha_) {
        lastAlpha_ = alpha;
        everything = true;
    }

    // Each layer's old and new places, in whole pixels; grown to pixels first, so that
    // areas which share a pixel merge.
    std::vector<Rect> changed;
    auto add = [&](const Rect& r) { addArea(changed, toPixels(intersect(r, bounds), scale)); };
    std::unordered_map<const Layer*, Seen> seen;
    for (const std::shared_ptr<Layer>& layer : view.sublayers()) {
        const Seen now{layer->changeCount(), layerArea(*layer)};
        auto before = seen_.find(layer.get());
        if (before == seen_.end()) {
            add(now.area);
        } else if (before->second.changeCount != now.changeCount ||
                   !(before->second.area == now.area)) {
            add(before->second.area);
            add(now.area);
        }
        seen.emplace(layer.get(), now);
    }
    for (const auto& [layer, before] : seen_) {
        if (!seen.contains(layer)) {
            add(before.area);
        }
    }
    seen_ = std::move(seen);
    if (everything) {
        changed.assign(1, toPixels(bounds, scale));
    }
    changedAreas_ = std::move(changed);
    changed_ = {};
    for (const Rect& r : changedAreas_)
        changed_ = unite(changed_, r);
    return everything;
}

void ViewRenderer::paint(cairo_t* cr, View& view, double scale, Mode mode) {
    if (!(scale > 0)) {
        scale = 1;
    }
    const Rect bounds = view.bounds();
    const double alpha = lastAlpha_;
    if (mode == Mode::Everything ? isEmpty(bounds) : changedAreas_.empty()) {
        return;
    }
    cairo_save(cr);
    cairo_new_path(cr);
    if (mode == Mode::Everything) {
        cairo_rectangle(cr, bounds.x, bounds.y, bounds.width, bounds.height);
    } else {
        for (const Rect& r : changedAreas_)
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The static content and the layers go straight onto the cleared area. A translucent
    // view is then scaled by its alpha in place: on a cleared area that gives the pixels a
    // group painted with the alpha would (the layers fade together and do not show through
    // each other), without a group surface the size of the area in every frame of a fade.
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, static_.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // A target that holds one changed area of several (a host's piece) is reached by few
    // layers; the others are passed over before cairo is asked to paint them.
    Rect reach;
    {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        reach = {x0, y0, x1 - x0, y1 - y0};
    }
    for (const std::shared_ptr<Layer>& layer : view.sublayers()) {
        const auto seen = seen_.find(layer.get());
        if (seen != seen_.end() && isEmpty(intersect(seen->second.area, reach)))
            continue;
        if (auto* text = dynamic_cast<CairoTextLayer*>(layer.get())) {
            paintText(cr, *text);
        } else if (auto* plain = dynamic_cast<PlainLayer*>(layer.get())) {
            paintPlain(cr, *plain);
        }
    }
    if (alpha < 1) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

}  // namespace lm
