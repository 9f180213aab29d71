#pragma once

#include <functional>

#include "platform/Geometry.h"

namespace lm {

enum class TimingCurve {
    EaseOut,  // cubic-bezier(0, 0, 0.58, 1)
    EaseIn,   // cubic-bezier(0.42, 0, 1, 1)
};

// A borderless panel above the top bar that never takes focus. Frames are in global
// coordinates. The panel hosts one content view; the content is told about every size
// change so it can place its subview (contentResized), and the panel redraws what the
// view invalidates.
class PanelWindow {
  public:
    virtual ~PanelWindow() = default;

    virtual Rect frame() const = 0;
    // Moves/resizes at once, without animation; display = redraw immediately.
    virtual void setFrame(const Rect& frame, bool display) = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel above everything without activating the application.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;

    // Animates the frame and the hosted view's opacity together over `duration` seconds.
    // A new animation takes over from where a running one is; the completion of a
    // superseded animation still runs (on the main thread), as does the new one's.
    virtual void animate(const Rect& toFrame, double toViewAlpha, double duration,
                         TimingCurve curve, std::function<void()> completion) = 0;

    // Called with the previous content size whenever the panel's size changes, also
    // during animations, before the frame is drawn.
    virtual void setContentResizedHandler(std::function<void(Size oldSize)> handler) = 0;
};

// The global pointer position.
class PointerLocation {
  public:
    virtual ~PointerLocation() = default;
    virtual Point mouseLocation() const = 0;
};

}  // namespace lm
