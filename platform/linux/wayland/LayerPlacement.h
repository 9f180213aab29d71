#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Geometry.h"

namespace lm {

// The panel is a layer surface anchored to the top edge of one output only, so the
// compositor centres it horizontally; its vertical place is the top margin. Frames here are
// global points (origin bottom-left of the first output, y up); at a Wayland output's
// logical coordinates one point is one logical unit.
struct LayerRequest {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // From the output's top edge down to the surface's top; negative reaches above it.
    std::int32_t marginTop = 0;
    friend bool operator==(const LayerRequest&, const LayerRequest&) = default;
};

// What to ask for so that the surface covers `frame` on `output`; never empty.
LayerRequest layerRequestFor(const Rect& frame, const Rect& output);

// Where the surface is after a configure event of `width` x `height` answered `request`:
// a zero dimension leaves the requested one, and the horizontal place is the compositor's
// whole-unit centring.
Rect frameFromConfigure(std::uint32_t width, std::uint32_t height, const LayerRequest& request,
                        const Rect& output);

// Whether a connector name is a laptop's own panel.
bool isBuiltInConnector(std::string_view connector);

// An output by its connector name and its top-left corner in the compositor's logical
// space (y down).
struct OutputCorner {
    std::string_view connector;
    int x = 0;
    int y = 0;
};

// Whether `a` rather than `b` is the output the notch is on: a built-in panel first, else
// the leftmost, then the topmost. A Wayland session names no primary output, and the order
// in which outputs are announced changes when one is switched off and on again.
bool primaryBefore(const OutputCorner& a, const OutputCorner& b);

// Of `outputs` (global points), the index of the one showing `frame`: the one that holds
// its centre, else `fallback`. The collapsed frame reaches above its output's top edge, and
// the expanded one's top edge is the bottom edge of an output stacked above, so the top
// edge would pick the wrong output or none.
std::size_t outputShowing(const Rect& frame, std::span<const Rect> outputs,
                          std::size_t fallback);

// The pointer left the panel: a point from its last position that lies outside `frame`
// (the nearest one across the nearest edge), so "is the pointer inside" answers no.
Point outsideOf(const Rect& frame, Point last);

}  // namespace lm
