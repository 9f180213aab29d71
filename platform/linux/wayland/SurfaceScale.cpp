/*
 * Plain arithmetic that turns what the compositor reports about an output into a drawing scale, a
 * buffer size in pixels and the decision to repaint in full; nothing here keeps state or makes a
 * Wayland call.
 */
#include "platform/linux/wayland/SurfaceScale.h"

#include <algorithm>
#include <cmath>

namespace lm {

double scaleFrom120ths(std::uint32_t numerator) {
    return numerator ? numerator / 120.0 : 1.0;
}

SurfaceScale surfaceScaleFor(int outputScale, bool viewportOffered, std::uint32_t preferred120ths) {
    const int whole = std::max(1, outputScale);
    if (!viewportOffered)
        return {double(whole), false};
    return {preferred120ths ? scaleFrom120ths(preferred120ths) : double(whole), true};
}

PixelSize bufferSizeFor(std::uint32_t width, std::uint32_t height, const SurfaceScale& scale) {
    if (!scale.viewport)
        return {int(width) * scale.bufferScale(), int(height) * scale.bufferScale()};
    // Never empty: a 1-unit surface at a scale below 1/2 still needs a pixel.
    const auto pixels = [&](std::uint32_t units) {
        // 102 units at 1.25 make 127.5, so 128 pixels; 101 make 126.25, so 126.
        return std::max(1, int(std::lround(units * scale.factor)));
    };
    return {pixels(width), pixels(height)};
}

double outputPixelsPerPoint(int modeWidth, int modeHeight, bool sideways, int logicalWidth,
                            int outputScale) {
    const int across = sideways ? modeHeight : modeWidth;
    if (across <= 0 || logicalWidth <= 0)
        return std::max(1, outputScale);
    // A mode 2880 pixels across over 1646 logical units gives 209.96, rounded to 210, so 1.75 even
    // where outputScale says 2.
    return std::round(120.0 * across / logicalWidth) / 120.0;
}

bool mustRedrawAll(const SurfaceScale& drawn, PixelSize drawnSize, const SurfaceScale& wanted,
                   PixelSize wantedSize) {
    return !(drawnSize == wantedSize) || drawn.factor != wanted.factor;
}

}  // namespace lm
