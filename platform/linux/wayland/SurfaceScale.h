#pragma once

#include <cstdint>

namespace lm {

// How the panel's buffer covers its surface. Where the compositor offers fractional scales
// (and viewports to show them with), the buffer is drawn at the surface's preferred scale,
// attached at buffer scale 1, and a viewport shows it at the logical size. Elsewhere the
// buffer is a whole multiple of the logical size and says so with wl_surface.set_buffer_scale.
struct SurfaceScale {
    // Pixels per logical unit: the view's backing scale.
    double factor = 1;
    // Shown through a viewport; otherwise `factor` is whole and is the buffer scale.
    bool viewport = false;

    int bufferScale() const { return viewport ? 1 : int(factor); }
    friend bool operator==(const SurfaceScale&, const SurfaceScale&) = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A preferred scale as the compositor sends it, in 120ths; 0 (none yet) counts as 1.
double scaleFrom120ths(std::uint32_t numerator);

// The scale the panel draws at on an output of whole-number scale `outputScale`: the
// preferred fractional one where `viewportOffered` (both protocols are there) and one has
// arrived (`preferred120ths` not 0), else the output's, shown the same way so the buffer
// scale never changes along with the path.
SurfaceScale surfaceScaleFor(int outputScale, bool viewportOffered, std::uint32_t preferred120ths);

// The buffer for a surface of `width` x `height` logical units: a whole multiple, or the
// product rounded half away from zero (the rounding compositors use for fractional scales).
PixelSize bufferSizeFor(std::uint32_t width, std::uint32_t height, const SurfaceScale& scale);

// Pixels per logical unit of an output running a `modeWidth` x `modeHeight` mode (turned a
// quarter when `sideways`) that is `logicalWidth` units across: the mode's width over the
// logical one, to the nearest 120th, the step compositors scale in. This is the real scale
// also where wl_output rounds a fractional one up. Without either size, `outputScale`.
double outputPixelsPerPoint(int modeWidth, int modeHeight, bool sideways, int logicalWidth,
                            int outputScale);

// Whether the image drawn at `drawn` into `drawnSize` pixels must be drawn anew in full for
// `wanted` into `wantedSize`: a new size or a new scale, even one that keeps the size.
bool mustRedrawAll(const SurfaceScale& drawn, PixelSize drawnSize, const SurfaceScale& wanted,
                   PixelSize wantedSize);

}  // namespace lm
