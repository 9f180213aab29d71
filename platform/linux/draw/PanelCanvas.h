#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/View.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/draw/PixelBuffer.h"
#include "platform/linux/draw/ViewRenderer.h"

namespace lm {

// Draws the frames of a panel that hosts one view into the buffers its window system hands
// over, and decides what each frame repaints: the whole panel after a change of size,
// placement, scale or opacity, a display pass of the view or an invalidate(); otherwise the
// areas of the layers that changed (from their change counts), each on its own. A frame is
// planned once and then drawn into one buffer of the panel's size, or into several that
// each hold a part of it.
class PanelCanvas {
  public:
    // Everything must be drawn anew (first showing, an expose, a buffer of unknown pixels).
    void invalidate() { fullRedraw_ = true; }

    // Whether `view` at `alpha` in a panel of `panelSize` points differs from the last frame.
    bool needsRedraw(const View& view, Size panelSize, double alpha) const;

    // What a frame repaints, in the panel's pixels.
    struct Damage {
        bool whole = false;
        // Inside the panel, apart from each other: the whole panel when `whole`, nothing when
        // nothing changed.
        std::vector<Rect> areas;
    };
    // Plans the next frame: `view` at `alpha` (0 to 1) in a panel of `panelSize` points,
    // drawn at `scale` pixels per point into `width` x `height` pixels.
    const Damage& plan(View& view, Size panelSize, double scale, int width, int height,
                       double alpha);
    // Draws the planned frame's pixels that lie in `buffer`: all of them for a whole frame,
    // else the damaged areas; the others keep what they hold.
    void draw(View& view, const PixelBuffer& buffer);
    // The view alone as the planned frame shows it, its top-left at the buffer's.
    void drawView(View& view, const PixelBuffer& buffer);

    // A back end that draws into several buffers in turn: `buffer`, last drawn `age` frames
    // ago (0: its pixels are unknown), is brought up to the last frame from `last`, the
    // buffer that frame went into. Before plan().
    void catchUp(const PixelBuffer& buffer, int age, const PixelBuffer& last);

  private:
    std::uint64_t layerSignature(const View& view) const;

    ViewRenderer renderer_;
    bool fullRedraw_ = true;
    double drawnAlpha_ = -1;
    Rect drawnViewFrame_;
    std::uint64_t drawnSignature_ = 0;
    int drawnWidth_ = 0, drawnHeight_ = 0;
    // The planned frame.
    double scale_ = 1;
    double alpha_ = 0;
    Rect placed_;
    Damage damage_;
    // What catchUp() found to bring over when the frame is drawn.
    struct Carry {
        PixelBuffer from;
        std::vector<Rect> areas;
    };
    std::optional<Carry> carry_;
};

// A main-context source that runs `redraw` at the end of every main-loop pass in which
// `needed` says so, so a burst of changes to the view costs one redraw. It sits below GTK's
// redraw priority's neighbours and above ordinary idle work.
SourcePtr makeRedrawSource(std::function<bool()> needed, std::function<void()> redraw);

}  // namespace lm
