#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace lm {

// One monitor, in global coordinates (origin bottom-left of the primary screen, y up).
struct ScreenInfo {
    Rect frame;
    Rect visibleFrame;
    double safeAreaTopInset = 0;
    // The free strips of the top row left and right of a camera housing; absent without one.
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    double backingScaleFactor = 1;
};

class ScreenList {
  public:
    virtual ~ScreenList() = default;
    // The screens in order, the primary first.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // Called on the main thread whenever the screen configuration changed. One handler;
    // an empty function removes it.
    virtual void setScreensChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace lm
