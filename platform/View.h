#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/Drawing.h"
#include "platform/Geometry.h"
#include "platform/Layers.h"

namespace lm {

// Where a host shows content of `content` size in a window of `window` size: hanging from
// the window's top edge and centred across it (a half point rounds away from zero), in the
// window's own space (origin top-left, y down). A window smaller than the content shows only
// the middle of the content's top strip.
Rect topCentred(Size content, Size window);

// Content of a fixed size with its own space (origin top-left, y down): static content drawn
// on request into a backing store that the host caches, and layers composited above that
// content in the order they were added. The host (a panel window or an off-screen renderer)
// decides where the view shows, runs the layout pass, draws the static content when
// needsDisplay() is set and composites the layers.
class View {
  public:
    explicit View(Size size);
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Size size() const { return size_; }
    // A new size asks for layout and display.
    void setSize(Size size);
    // The view's own space: origin (0, 0), its size.
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }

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

    // Overridable operations: the host calls draw() (null when there is no drawing context).
    virtual void layout() {}
    virtual void draw(Canvas* context) {}
    virtual void viewDidChangeBackingProperties() {}

  private:
    Size size_;
    double alphaValue_ = 1;
    bool wantsLayer_ = false;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    std::optional<double> windowBackingScale_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
};

}  // namespace lm
