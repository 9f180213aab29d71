#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "platform/Geometry.h"
#include "platform/PanelWindow.h"
#include "platform/View.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/draw/ViewRenderer.h"

namespace lm {

// The client-side image of a panel that hosts one view, whatever window system shows it.
// It remembers what it drew last, so a redraw repaints only what changed and reports that
// as the damaged pixels to send on.
class PanelCanvas {
  public:
    // Everything must be drawn anew (first showing, an expose, a new scale).
    void invalidate() { fullRedraw_ = true; }

    // Whether `view` in a panel of `panelSize` points differs from the last drawing.
    bool needsRedraw(const View& view, Size panelSize) const;

    // Draws the changes into the image of `pixelWidth` x `pixelHeight` at `scale` pixels per
    // point; returns the damaged pixels (empty when nothing changed).
    Rect redraw(View& view, Size panelSize, double scale, int pixelWidth, int pixelHeight);

    cairo_surface_t* image() const { return image_.get(); }

    // Where the view sits in the panel's own space: top-left origin, y down, points.
    static Rect viewInPanel(const View& view, Size panelSize);

  private:
    std::uint64_t layerSignature(const View& view) const;

    CairoSurface image_;
    ViewRenderer renderer_;
    bool fullRedraw_ = true;
    double drawnAlpha_ = -1;
    Rect drawnViewFrame_;
    std::uint64_t drawnSignature_ = 0;
};

// A main-context source that runs `redraw` at the end of every main-loop pass in which
// `needed` says so, so a burst of changes to the view costs one redraw. It sits below GTK's
// redraw priority's neighbours and above ordinary idle work.
SourcePtr makeRedrawSource(std::function<bool()> needed, std::function<void()> redraw);

}  // namespace lm
