/*
 * Draws small pictures from strings as 32-bit pixels and checks the shapes read from their alpha:
 * rectangles covering the opaque part, insets of the lowest rows, and the clearing of pixels
 * outside such insets. The three parameterised suites share image() as their source of pixels and
 * a stride two pixels longer than a row, so code that steps by width instead of stride goes wrong.
 * The cutting suite compares its results through opaqueRegion, so read its failures after those of
 * the first suite.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/x11/AlphaShape.h"

namespace lm {
namespace {

// '#' opaque, '+' exactly half opaque, '-' just under half, '.' transparent. The colour
// bits are set as well, so only the alpha byte may decide.
std::vector<std::uint8_t> image(const std::vector<std::string>& rows, int stride) {
    // The fill survives only in the row padding. Read as a pixel it would have alpha 0xEE, well
    // above half, so a function that ran past the width would report extra opaque pixels.
    std::vector<std::uint8_t> bytes(rows.size() * std::size_t(stride), 0xEE);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const std::uint32_t alpha = c == '#' ? 0xFF : c == '+' ? 0x80 : c == '-' ? 0x7F : 0;
            const std::uint32_t pixel = (alpha << 24) | 0x00FFFFFF;
            // Written as a native 32-bit word, which puts alpha in byte 3 on a little-endian
            // machine; the cutting test relies on that offset.
            std::memcpy(&bytes[y * stride + 4 * x], &pixel, sizeof pixel);
        }
    return bytes;
}

// Rectangles are x, y, width, height. The vectors are compared element by element, so the order
// counts too: bands from the top down, runs within a band from left to right.
struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<ShapeRect> expected;
};

class OpaqueRegion : public testing::TestWithParam<ShapeCase> {};

TEST_P(OpaqueRegion, BandsOfHalfOpaquePixels) {
    const auto& rows = GetParam().rows;
    // A case without rows has no first row to measure. Otherwise row 0 sets the width for the
    // whole picture, so the rows of a case must be equally long.
    const int width = rows.empty() ? 0 : int(rows[0].size());
    // Padding at the end of each row must never count as pixels.
    const int stride = 4 * width + 8;
    const auto bytes = image(rows, stride);
    EXPECT_EQ(opaqueRegion(bytes.data(), width, int(rows.size()), stride), GetParam().expected);
}

// Neighbouring rows with the same runs merge: in roundedBottom rows 0 and 1 both span 0 to 6 and
// become {0, 0, 6, 2}, while row 2 starts a new band at x 1. An empty row between equal runs keeps
// them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpaqueRegion,
    testing::Values(
        ShapeCase{"allTransparent", {"....", "...."}, {}},
        ShapeCase{"allOpaqueIsOneRect", {"####", "####", "####"}, {{0, 0, 4, 3}}},
        ShapeCase{"halfIsInsideJustUnderIsNot", {"-++-"}, {{1, 0, 2, 1}}},
        // The HUD's shape: square top, rounded bottom corners.
        ShapeCase{"roundedBottom",
                  {"######", "######", ".####.", "..##.."},
                  {{0, 0, 6, 2}, {1, 2, 4, 1}, {2, 3, 2, 1}}},
        ShapeCase{"twoRunsInARow", {"##..##", "##..##"}, {{0, 0, 2, 2}, {4, 0, 2, 2}}},
        ShapeCase{"runToTheRightEdge", {"..##"}, {{2, 0, 2, 1}}},
        ShapeCase{"gapRowSplitsBands", {"##", "..", "##"}, {{0, 0, 2, 1}, {0, 2, 2, 1}}},
        ShapeCase{"noRows", {}, {}}),
    [](const auto& info) { return info.param.name; });

// Insets are left then right, listed from the lowest row upwards: ..##.. at the bottom gives {2,
// 2} first, then .####. above it gives {1, 1}.
struct CornerCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<RowInsets> expected;
};

class BottomCorners : public testing::TestWithParam<CornerCase> {};

TEST_P(BottomCorners, InsetsOfTheLowestRowsUpToTheFirstFullOne) {
    const auto& rows = GetParam().rows;
    // Unlike the region test this has no guard for an empty picture, so each case needs at least
    // one row.
    const int width = int(rows[0].size());
    const int stride = 4 * width + 8;
    const auto bytes = image(rows, stride);
    EXPECT_EQ(bottomCorners(bytes.data(), width, int(rows.size()), stride),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BottomCorners,
    testing::Values(
        CornerCase{"roundedBottom",
                   {"######", "######", ".####.", "..##.."},
                   {{2, 2}, {1, 1}}},
        CornerCase{"squareHasNone", {"####", "####"}, {}},
        CornerCase{"oneSideOnly", {"####", "###.", "##.."}, {{0, 2}, {0, 1}}},
        CornerCase{"halfOpaqueCountsJustUnderDoesNot", {"####", "-##+"}, {{1, 0}}},
        CornerCase{"anEmptyRowEndsThem", {"####", ".##.", "....", ".##."}, {{1, 1}}}),
    [](const auto& info) { return info.param.name; });

// Each frame of a panel growing out of the notch shows the middle of the HUD's top: cut
// with the HUD's corners, its own lower corners are round too.
struct CutCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<RowInsets> corners;
    std::vector<std::string> expected;
};

class CutBottomCorners : public testing::TestWithParam<CutCase> {};

TEST_P(CutBottomCorners, ClearsWhatLiesOutside) {
    const auto& c = GetParam();
    const int width = int(c.rows[0].size());
    const int stride = 4 * width + 8;
    auto bytes = image(c.rows, stride);
    cutBottomCorners(bytes.data(), width, int(c.rows.size()), stride, c.corners);
    // Compared as regions: the alpha byte of each pixel, and the padding left alone.
    const auto expected = image(c.expected, stride);
    // Both sides pass through the same half-opaque threshold, so this checks the outline but not
    // the exact alpha left behind.
    EXPECT_EQ(opaqueRegion(bytes.data(), width, int(c.rows.size()), stride),
              opaqueRegion(expected.data(), width, int(c.rows.size()), stride));
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        for (int b = 4 * width; b < stride; ++b) {
            EXPECT_EQ(bytes[y * stride + b], 0xEE) << "padding of row " << y;
        }
    }
    // A pixel merely dimmed to 0x7F would pass the region comparison; here a cut pixel must have
    // alpha exactly 0.
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (c.expected[y][std::size_t(x)] == '.') {
                EXPECT_EQ(bytes[y * stride + 4 * x + 3], 0) << "row " << y << " pixel " << x;
            }
        }
    }
}

// The first inset belongs to the lowest row, so a frame one row high uses {2, 2} and ignores {1,
// 1}. Insets of 2 + 2 on a row 3 wide overlap and clear it whole, without reaching into the row
// above.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutBottomCorners,
    testing::Values(
        CutCase{"roundsAFullRectangle",
                {"######", "######", "######", "######"},
                {{2, 2}, {1, 1}},
                {"######", "######", ".####.", "..##.."}},
        CutCase{"aFrameLowerThanTheCorners", {"######"}, {{2, 2}, {1, 1}}, {"..##.."}},
        CutCase{"insetsWiderThanTheFrame", {"###", "###"}, {{2, 2}}, {"###", "..."}},
        CutCase{"noCornersLeaveItWhole", {"###", "###"}, {}, {"###", "###"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lm
