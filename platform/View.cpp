#include "platform/View.h"

#include <algorithm>
#include <utility>

namespace lm {

View::View(const Rect& frame) : frame_(frame) {}

void View::setFrame(const Rect& frame) {
    if (!(frame.size() == frame_.size())) {
        needsLayout_ = true;
        needsDisplay_ = true;
    }
    frame_ = frame;
}

void View::addSublayer(std::shared_ptr<Layer> layer) {
    sublayers_.push_back(std::move(layer));
}

void View::layoutSubtreeIfNeeded() {
    if (!needsLayout_) {
        return;
    }
    needsLayout_ = false;
    layout();
}

void View::setWindowBackingScale(std::optional<double> scale) {
    windowBackingScale_ = scale;
    viewDidChangeBackingProperties();
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    std::erase(trackingAreas_, area);
}

}  // namespace lm
