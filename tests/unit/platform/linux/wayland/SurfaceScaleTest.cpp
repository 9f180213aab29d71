#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/linux/wayland/SurfaceScale.h"

namespace lm {
namespace {

[[maybe_unused]] void PrintTo(const SurfaceScale& s, std::ostream* os) {
    *os << s.factor << (s.viewport ? " through a viewport" : " as buffer scale");
}
[[maybe_unused]] void PrintTo(const PixelSize& p, std::ostream* os) {
    *os << p.width << "x" << p.height;
}

TEST(SurfaceScale, ComesFromThePreferredScaleOnlyWhereAViewportShowsIt) {
    struct Case {
        int outputScale;
        bool viewportOffered;
        std::uint32_t preferred120ths;
        SurfaceScale expected;
    };
    const Case cases[] = {
        {1, true, 120, {1.0, true}},
        {2, true, 150, {1.25, true}},
        {2, true, 180, {1.5, true}},
        {2, true, 210, {1.75, true}},
        {2, true, 240, {2.0, true}},
        // Nothing preferred yet: the output's whole scale, already through the viewport.
        {2, true, 0, {2.0, true}},
        // Without the protocols the whole-number output scale stays the buffer scale.
        {2, false, 180, {2.0, false}},
        {1, false, 0, {1.0, false}},
        {0, false, 0, {1.0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surfaceScaleFor(c.outputScale, c.viewportOffered, c.preferred120ths), c.expected)
            << c.outputScale << " " << c.viewportOffered << " " << c.preferred120ths;
    EXPECT_EQ(surfaceScaleFor(2, false, 0).bufferScale(), 2);
    EXPECT_EQ(surfaceScaleFor(2, true, 180).bufferScale(), 1);
    EXPECT_EQ(surfaceScaleFor(2, true, 0).bufferScale(), 1);
}

TEST(SurfaceScale, BufferIsTheLogicalSizeTimesTheScaleRoundedHalfAway) {
    struct Case {
        std::uint32_t width, height;
        SurfaceScale scale;
        PixelSize expected;
    };
    const Case cases[] = {
        // The collapsed frame: 206 x 38 at 1.25 is 257.5 x 47.5, both halves round up.
        {206, 38, {1.0, true}, {206, 38}},
        {206, 38, {1.25, true}, {258, 48}},
        {206, 38, {1.5, true}, {309, 57}},
        {206, 38, {1.75, true}, {361, 67}},
        {206, 38, {2.0, true}, {412, 76}},
        // Odd sizes mid-animation: 478.75 x 101.25 and 574.5 x 121.5.
        {383, 81, {1.25, true}, {479, 101}},
        {383, 81, {1.5, true}, {575, 122}},
        {383, 81, {1.75, true}, {670, 142}},
        // The whole-number path is an exact multiple.
        {383, 81, {2.0, false}, {766, 162}},
        {383, 81, {1.0, false}, {383, 81}},
        // A scale below one half still leaves a pixel.
        {1, 1, {0.25, true}, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bufferSizeFor(c.width, c.height, c.scale), c.expected)
            << c.width << "x" << c.height << " at " << c.scale.factor;
}

TEST(SurfaceScale, ANewScaleOrSizeRedrawsEverything) {
    const auto at = [](std::uint32_t per120) { return surfaceScaleFor(1, true, per120); };
    const auto redrawsAll = [](const SurfaceScale& from, const SurfaceScale& to,
                               std::uint32_t width, std::uint32_t height) {
        return mustRedrawAll(from, bufferSizeFor(width, height, from), to,
                             bufferSizeFor(width, height, to));
    };
    EXPECT_FALSE(redrawsAll(at(150), at(150), 206, 38));
    EXPECT_TRUE(redrawsAll(at(150), at(180), 206, 38));
    // 1.5 and 181/120 give a 2 x 2 surface the same 3 x 3 buffer, drawn differently.
    ASSERT_EQ(bufferSizeFor(2, 2, at(180)), bufferSizeFor(2, 2, at(181)));
    EXPECT_TRUE(redrawsAll(at(180), at(181), 2, 2));
    // The same factor through a viewport or as buffer scale gives the same pixels.
    EXPECT_FALSE(redrawsAll({2.0, false}, {2.0, true}, 206, 38));
    // A new size at the same scale.
    EXPECT_TRUE(mustRedrawAll(at(180), {309, 57}, at(180), {840, 186}));
    // Nothing drawn yet.
    EXPECT_TRUE(mustRedrawAll({}, {}, {1.0, false}, {206, 38}));
}

TEST(OutputScale, IsTheModeOverTheLogicalWidth) {
    struct Case {
        int modeWidth, modeHeight;
        bool sideways;
        int logicalWidth, outputScale;
        double expected;
    };
    const Case cases[] = {
        {2560, 1600, false, 1280, 2, 2.0},
        {2560, 1600, false, 2560, 1, 1.0},
        // wl_output says 2 for these; the logical width, floored, says what they really are.
        {2560, 1600, false, 2048, 2, 1.25},
        {1280, 800, false, 853, 2, 1.5},
        {3456, 2234, false, 1975, 2, 1.75},
        {2560, 1600, false, 1920, 2, 160 / 120.0},
        // Turned a quarter: the mode's height runs across.
        {2560, 1600, true, 1067, 2, 1.5},
        // Nothing told yet: the whole-number scale.
        {0, 0, false, 1280, 2, 2.0},
        {2560, 1600, false, 0, 2, 2.0},
        {0, 0, false, 0, 0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputPixelsPerPoint(c.modeWidth, c.modeHeight, c.sideways, c.logicalWidth,
                                       c.outputScale),
                  c.expected)
            << c.modeWidth << "x" << c.modeHeight << (c.sideways ? " turned" : "") << " over "
            << c.logicalWidth;
}

}  // namespace
}  // namespace lm
