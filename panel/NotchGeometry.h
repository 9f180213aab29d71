#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace lm {

// The two frames the panel takes around a camera notch, in global coordinates.
struct NotchGeometry {
    Rect collapsed;  // the notch grown by a small margin on every side
    Rect expanded;   // the full HUD, top edge on the screen's top edge, centred on the notch
    double notchHeight = 0;
    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

// Everything the notch search looked at on the screen it chose, for the diagnostic line.
struct NotchChoice {
    ScreenInfo screen;
    Rect left;
    Rect right;
    Rect notch;
    NotchGeometry geometry;
};

// Width of the expanded HUD; the view inside the panel always has this width.
inline constexpr double kHudWidth = 560;

// Only the first screen that reports both strips beside a camera housing is considered;
// if its notch is too narrow or flat, there is no notch at all, whatever later screens say.
std::optional<NotchChoice> findNotch(const std::vector<ScreenInfo>& screens);

// "(x, y, width, height)" and "(x, y)" with the shortest exact number texts.
std::string rectText(const Rect& r);
std::string pointText(const Point& p);

// One diagnostic line, line feed included.
std::string notchDebugLine(const NotchChoice& choice);

}  // namespace lm
