#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Drawing.h"
#include "platform/Geometry.h"
#include "platform/Layers.h"

namespace lm {

// A region of a view that reports the pointer entering and leaving it.
struct TrackingArea {
    enum Options : unsigned {
        MouseEnteredAndExited = 0x1,
        ActiveAlways = 0x80,
        InVisibleRect = 0x200,  // ignores rect and follows the view's visible part
    };
    Rect rect;
    unsigned options = 0;
};

// A rectangle of a window with its own space (origin top-left, y down), static content drawn
// on request into a backing store that the host caches, and layers composited above that
// content in the order they were added. A host (a window or an off-screen renderer) runs the
// layout pass, draws the static content when needsDisplay() is set, composites the layers and
// delivers the pointer events.
class View {
  public:
    explicit View(const Rect& frame);
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Frame in the superview's (or window's) space. A new size asks for layout and display.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    // The view's own space: origin (0, 0), the frame's size.
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

    // Opacity the host applies to the whole view, static content and layers as one group.
    double alphaValue() const { return alphaValue_; }
    void setAlphaValue(double alpha) { alphaValue_ = alpha; }

    // Whether the view has a backing layer that hosts sublayers.
    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool value) { wantsLayer_ = value; }
    // The backing layer's sublayers, bottom to top.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);

    // Layout pass: layoutSubtreeIfNeeded() runs layout() once when it was asked for.
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout(bool value) { needsLayout_ = value; }
    void layoutSubtreeIfNeeded();

    // Display pass: the host redraws the static content through draw() only while this is
    // set (a new view starts out needing display) and then clears it.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool value) { needsDisplay_ = value; }

    // Backing scale factor of the window the view is in; absent when it is in none.
    // Setting it calls viewDidChangeBackingProperties().
    std::optional<double> windowBackingScale() const { return windowBackingScale_; }
    void setWindowBackingScale(std::optional<double> scale);

    // Tracking areas installed on the view.
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const {
        return trackingAreas_;
    }
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);

    // Overridable operations. The host calls draw() (null when there is no drawing context),
    // updateTrackingAreas() when the view joins a window or its visible part changes, and the
    // three pointer handlers.
    virtual bool isFlipped() const { return false; }
    virtual void layout() {}
    virtual void draw(Canvas* context) {}
    virtual void viewDidChangeBackingProperties() {}
    virtual void updateTrackingAreas() {}
    virtual void mouseEntered() {}
    virtual void mouseExited() {}
    virtual void mouseDown() {}

  private:
    Rect frame_;
    double alphaValue_ = 1;
    bool wantsLayer_ = false;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    std::optional<double> windowBackingScale_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
};

}  // namespace lm
