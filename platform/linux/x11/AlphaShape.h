#pragma once

#include <cstdint>
#include <vector>

namespace lm {

// A rectangle in window pixels, laid out like xcb_rectangle_t so a list of them can be
// handed to the Shape extension as it is.
struct ShapeRect {
    std::int16_t x, y;
    std::uint16_t width, height;
    friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

// The region of an ARGB32 image (native-endian 32-bit pixels, `stride` bytes a row) whose
// pixels are at least half opaque, as bands of rectangles, top to bottom and left to right
// (YX-banded). Rows with the same runs share one band, so a rounded panel costs a few
// dozen rectangles, not one a row. Without a compositor this is the window's outline:
// pixels that would only be partly covered are either drawn whole or not at all.
std::vector<ShapeRect> opaqueRegion(const std::uint8_t* pixels, int width, int height,
                                    int stride);

// How far that region stays in from the left and the right edge of the image in each of its
// bottom rows, lowest row first: the image's lower corners. Ends below the first row that
// reaches both edges, or at a row with nothing inside.
struct RowInsets {
    int left, right;
    friend bool operator==(const RowInsets&, const RowInsets&) = default;
};
std::vector<RowInsets> bottomCorners(const std::uint8_t* pixels, int width, int height,
                                     int stride);

// Makes the pixels outside `corners` (as bottomCorners() gives them) transparent in the
// image's bottom rows: a part cut out of a larger picture gets that picture's lower
// corners at its own.
void cutBottomCorners(std::uint8_t* pixels, int width, int height, int stride,
                      const std::vector<RowInsets>& corners);

}  // namespace lm
