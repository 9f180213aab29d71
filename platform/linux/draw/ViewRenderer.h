#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Geometry.h"
#include "platform/View.h"
#include "platform/linux/draw/CairoGraphics.h"
#include "platform/linux/draw/CairoHandles.h"

namespace lm {

// Draws a view and its layers with cairo for a window or an off-screen image. The static
// content is kept in a cached surface that is redrawn only while the view needs display;
// layers are composited above it in order, text layers from their own cached contents.
// One renderer serves one view: what it remembers describes that view's last frame.
class ViewRenderer {
  public:
    enum class Mode {
        Everything,   // repaint the view's whole area
        ChangedOnly,  // repaint only changedAreas(); the target keeps its earlier pixels
    };

    ViewRenderer();
    explicit ViewRenderer(std::shared_ptr<const PangoText> text);

    // Runs the view's pending layout, redraws the static content if the view needs display,
    // and paints the view into cr. cr's user space must be the view's points (origin at the
    // view's top-left, y down); scale is the target's pixels per point and sizes the cached
    // static content. The view's area in cr is replaced, not blended, with the static content
    // and layers combined as one group at the given alpha (drawn straight onto the cleared
    // area and then scaled by the alpha, which gives the same pixels). Returns changedArea().
    Rect render(cairo_t* cr, View& view, double scale, double alpha, Mode mode = Mode::Everything);

    // render() in two steps, for a host that sizes its target by what changed: prepare()
    // runs the layout, redraws the static content if needed and works out changedAreas()
    // (true when that is everything: a display pass, a new size, scale or alpha); paint()
    // then paints as render() does, at the alpha prepare() was given.
    bool prepare(View& view, double scale, double alpha);
    void paint(cairo_t* cr, View& view, double scale, Mode mode);

    // The part of the view (points, grown to whole pixels at the last scale) that differs
    // from the previous render: old and new places of every layer that moved or changed,
    // or the whole bounds after a display pass or a change of size, scale or alpha.
    // Empty (zero size) when nothing changed.
    Rect changedArea() const { return changed_; }
    // The same as separate rectangles that do not overlap, one around each group of
    // touching changes, so that numbers far apart are repainted and sent on as two small
    // areas rather than one across everything between them. Empty when nothing changed.
    const std::vector<Rect>& changedAreas() const { return changedAreas_; }

    // How many times the static content was drawn.
    std::uint64_t staticDrawCount() const { return staticDrawCount_; }

  private:
    struct Seen {
        std::uint64_t changeCount = 0;
        Rect area;
    };
    Rect layerArea(Layer& layer);

    std::shared_ptr<const PangoText> text_;
    CairoSurface static_;
    double staticScale_ = 0;
    Size staticSize_;
    double lastAlpha_ = -1;
    std::unordered_map<const Layer*, Seen> seen_;
    Rect changed_;
    std::vector<Rect> changedAreas_;
    std::uint64_t staticDrawCount_ = 0;
};

}  // namespace lm
