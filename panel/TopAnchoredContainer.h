#pragma once

#include <vector>

#include "platform/View.h"

namespace lm {

// The panel's content view: keeps its first subview at its own size, hanging from the top
// edge and centred horizontally, whatever size the panel has. In the collapsed panel only
// the middle of the view's top strip is inside.
class TopAnchoredContainer {
  public:
    TopAnchoredContainer() = default;
    explicit TopAnchoredContainer(const Rect& frame) : frame_(frame) {}

    Rect frame() const { return frame_; }
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    // A new size lays out the subviews again, as the window system does on every resize.
    void setFrame(const Rect& frame);

    // Not owned; the subview must outlive the container or be removed first.
    void addSubview(View& view) { subviews_.push_back(&view); }
    const std::vector<View*>& subviews() const { return subviews_; }

    void resizeSubviews(Size oldSize);

  private:
    Rect frame_;
    std::vector<View*> subviews_;
};

}  // namespace lm
