#include "platform/View.h"

#include <cmath>
#include <utility>

namespace lm {

Rect topCentred(Size content, Size window) {
    // On whole points; std::round takes a half away from zero.
    return {std::round((window.width - content.width) * 0.5), 0, content.width, content.height};
}

View::View(Size size) : size_(size) {}

void View::setSize(Size size) {
    if (!(size == size_)) {
        needsLayout_ = true;
        needsDisplay_ = true;
    }
    size_ = size;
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

}  // namespace lm
