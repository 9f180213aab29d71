#pragma once

#include <functional>

#include "platform/Geometry.h"

namespace lm {

enum class TimingCurve {
    EaseOut,  // cubic-bezier(0, 0, 0.58, 1)
    EaseIn,   // cubic-bezier(0.42, 0, 1, 1)
};

// Told by a panel window about the pointer on it, on the main thread, as it happens.
class PanelPointerHandler {
  public:
    virtual ~PanelPointerHandler() = default;
    // The pointer came onto the panel's content (true) or left it (false); said once per
    // crossing, never twice the same in a row.
    virtual void pointerInside(bool inside) = 0;
    // The primary button went down on the panel's content.
    virtual void pressed() = 0;
};

// A borderless panel above the top bar that never takes focus. Frames are in global
// coordinates. The panel hosts one content view of a fixed size, hanging from its top edge
// and centred (topCentred) whatever size the panel has, also during an animation; the pointer
// counts as on the panel only where the view shows. The panel redraws what the view
// invalidates.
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

    // Who hears about the pointer; null for nobody. Not owned: it must outlive the panel or
    // be replaced first.
    virtual void setPointerHandler(PanelPointerHandler* handler) = 0;
};

// The global pointer position.
class PointerLocation {
  public:
    virtual ~PointerLocation() = default;
    virtual Point mouseLocation() const = 0;
};

}  // namespace lm
