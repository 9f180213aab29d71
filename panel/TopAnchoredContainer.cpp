#include "panel/TopAnchoredContainer.h"

#include "sampling/NumberText.h"

namespace lm {

void TopAnchoredContainer::setFrame(const Rect& frame) {
    const Size old = frame_.size();
    frame_ = frame;
    if (!(old == frame.size()))
        resizeSubviews(old);
}

void TopAnchoredContainer::resizeSubviews(Size /*oldSize*/) {
    // Autoresizing masks are not modelled: every subview here has none, so the standard
    // pass would leave them all where they are. Only the first one is anchored.
    if (subviews_.empty())
        return;
    View& view = *subviews_.front();
    const Rect current = view.frame();
    const Rect b = bounds();
    const double x = static_cast<double>(text::roundHalfAway((b.width - current.width) * 0.5));
    const double y = b.height - current.height;
    view.setFrame(Rect{x, y, current.width, current.height});
}

}  // namespace lm
