#include "platform/linux/x11/AlphaShape.h"

#include <cstring>

namespace lm {

namespace {

constexpr std::uint32_t kHalfOpaque = 0x80;

// The [begin, end) runs of a row, flattened into one list.
void runsOf(const std::uint8_t* row, int width, std::vector<int>& runs) {
    runs.clear();
    int start = -1;
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, sizeof pixel);
        const bool inside = (pixel >> 24) >= kHalfOpaque;
        if (inside && start < 0)
            start = x;
        else if (!inside && start >= 0) {
            runs.push_back(start);
            runs.push_back(x);
            start = -1;
        }
    }
    if (start >= 0) {
        runs.push_back(start);
        runs.push_back(width);
    }
}

}  // namespace

std::vector<ShapeRect> opaqueRegion(const std::uint8_t* pixels, int width, int height,
                                    int stride) {
    std::vector<ShapeRect> out;
    std::vector<int> band, row;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (std::size_t i = 0; i < band.size(); i += 2)
            out.push_back({std::int16_t(band[i]), std::int16_t(bandTop),
                           std::uint16_t(band[i + 1] - band[i]), std::uint16_t(bottom - bandTop)});
    };
    for (int y = 0; y < height; ++y) {
        runsOf(pixels + std::size_t(y) * std::size_t(stride), width, row);
        if (y > 0 && row == band)
            continue;
        closeBand(y);
        band.swap(row);
        bandTop = y;
    }
    closeBand(height);
    return out;
}

}  // namespace lm
