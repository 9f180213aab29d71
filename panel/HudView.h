#pragma once

#include <functional>

#include "platform/Geometry.h"
#include "sampling/Metrics.h"

namespace lm {

// A view with a frame in its parent's coordinates (origin bottom-left, y up).
class FramedView {
  public:
    virtual ~FramedView() = default;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
};

// What the panel controller needs of the HUD view: its frame and opacity, the notch height
// it lays out around, the record it shows, and its hover reports. The real one is the
// StatsView; tests use a recording fake.
class HudView : public FramedView {
  public:
    // (0, 0, width, height) in the view's own coordinates.
    virtual Rect bounds() const = 0;
    virtual void setAlphaValue(double alpha) = 0;
    virtual void setNotchHeight(double points) = 0;
    virtual void setMetrics(const Metrics& metrics) = 0;
    // Called with true on pointer enter or press, false on leave.
    virtual void setOnHoverChange(std::function<void(bool inside)> handler) = 0;
};

}  // namespace lm
