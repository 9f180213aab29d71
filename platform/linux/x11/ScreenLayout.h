#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace lm {

// A monitor as X reports it: pixels, origin top-left of the root window, y down.
struct MonitorPixels {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

// Converts between X root-window pixels (origin top-left, y down) and global points
// (origin bottom-left of the primary monitor, y up). At scale 1 a point is a pixel.
struct GlobalSpace {
    double primaryLeft = 0;    // X pixel column of the primary monitor's left edge
    double primaryBottom = 0;  // X pixel row just below the primary monitor
    double scale = 1;

    static GlobalSpace forPrimary(const MonitorPixels& primary, double scale);
    Rect toGlobal(const Rect& xPixels) const;
    Point toGlobal(Point xPixel) const;
    // Rounded to whole pixels edge by edge, so adjacent frames stay adjacent; never empty.
    struct PixelRect {
        int x, y, width, height;
        friend bool operator==(const PixelRect&, const PixelRect&) = default;
    };
    PixelRect toX(const Rect& global) const;
};

// The common part of two rectangles; empty (all zero) when they do not overlap.
Rect intersection(const Rect& a, const Rect& b);

// Xft.dpi from the RESOURCE_MANAGER text, divided by 96 and rounded; 1 when absent or odd.
double backingScaleFromResources(std::string_view resources);

// The screens in global points, the primary first (the first monitor when none is marked).
// `workArea` (root pixels) bounds each visible frame. A notch sits at the top centre of
// the primary screen and gives it the two strips beside it and its top inset, whatever its
// size: wider than the screen, the strips are
// narrower than nothing.
std::vector<ScreenInfo> layoutScreens(const std::vector<MonitorPixels>& monitors,
                                      const std::optional<Rect>& workArea, double scale,
                                      const std::optional<Size>& notch);

}  // namespace lm
