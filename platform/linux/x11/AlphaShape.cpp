/*
 * Reads shapes from the alpha channel of an image: the region that is at least half opaque as
 * rectangles, and the insets of its lower corners, which can be cut into another image. Both
 * readings go through runsOf() and so agree on which pixels are inside. The insets run from the
 * lowest row upwards, and cutBottomCorners() counts its rows the same way.
 */
#include "platform/linux/x11/AlphaShape.h"

#include <algorithm>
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
    // A run that touches the right edge meets no outside pixel to end it, so it is closed here.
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
        // Row 0 closes an empty band, which adds nothing. With width 10, rows 0 and 1 inside from
        // 2 to 8 and rows 2 to 9 inside throughout, y = 2 emits {2, 0, 6, 2} and the call after
        // the loop emits {0, 2, 10, 8}.
        closeBand(y);
        band.swap(row);
        bandTop = y;
    }
    closeBand(height);
    return out;
}

std::vector<RowInsets> bottomCorners(const std::uint8_t* pixels, int width, int height,
                                     int stride) {
    std::vector<RowInsets> out;
    std::vector<int> runs;
    for (int y = height - 1; y >= 0; --y) {
        runsOf(pixels + std::size_t(y) * std::size_t(stride), width, runs);
        if (runs.empty())
            break;
        // Only the outer ends count: a gap between two runs of the row leaves no trace in the
        // insets.
        const RowInsets row{runs.front(), width - runs.back()};
        if (row.left == 0 && row.right == 0)
            break;
        out.push_back(row);
    }
    return out;
}

void cutBottomCorners(std::uint8_t* pixels, int width, int height, int stride,
                      const std::vector<RowInsets>& corners) {
    for (std::size_t i = 0; i < corners.size() && int(i) < height; ++i) {
        std::uint8_t* row = pixels + std::size_t(height - 1 - int(i)) * std::size_t(stride);
        // The insets may exceed this image's width, so both edges are clamped: at width 10, insets
        // 7 and 6 give left 7 and right max(4, 7) = 7, which clears the row exactly once.
        const int left = std::min(corners[i].left, width);
        const int right = std::max(width - corners[i].right, left);
        std::memset(row, 0, std::size_t(left) * 4);
        std::memset(row + std::size_t(right) * 4, 0, std::size_t(width - right) * 4);
    }
}

}  // namespace lm
