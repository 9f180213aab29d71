#include "platform/linux/draw/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <vector>

namespace lm {
namespace {

std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Decodes a PNG to straight 8-bit RGBA with libpng, whatever its colour type.
std::vector<std::uint8_t> decodeRgba(const std::vector<std::uint8_t>& png, int& width,
                                     int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// Straight colour from premultiplied bytes, including the ties and the extremes.
TEST(PngWriter, UnpremultipliesToTheNearestStraightValue) {
    struct Case {
        std::uint32_t argb;
        std::array<std::uint8_t, 4> rgba;
    };
    const Case cases[] = {
        {argb(255, 10, 200, 255), {10, 200, 255, 255}},  // opaque: unchanged
        {argb(0, 0, 0, 0), {0, 0, 0, 0}},                 // transparent: no colour
        {argb(128, 64, 128, 0), {128, 255, 0, 128}},      // 64*255/128 = 127.5 -> 128
        {argb(51, 10, 25, 51), {50, 125, 255, 51}},       // 20 % alpha
        {argb(1, 1, 0, 1), {255, 0, 255, 1}},             // the least alpha
    };
    for (const Case& c : cases) {
        std::uint8_t got[4];
        unpremultiplyArgb32(c.argb, got);
        EXPECT_EQ((std::array<std::uint8_t, 4>{got[0], got[1], got[2], got[3]}), c.rgba)
            << std::hex << c.argb;
    }
}

class PngWriterImage : public ::testing::Test {
  protected:
    // Three by two pixels, opaque, translucent and clear, in rows padded as cairo pads them.
    static constexpr int kWidth = 3;
    static constexpr int kHeight = 2;
    static constexpr int kStride = 16;
    std::vector<unsigned char> surface = [] {
        const std::uint32_t words[kHeight][kWidth] = {
            {argb(255, 255, 0, 0), argb(255, 12, 34, 56), argb(0, 0, 0, 0)},
            {argb(128, 64, 0, 128), argb(51, 10, 25, 51), argb(255, 255, 255, 255)},
        };
        std::vector<unsigned char> bytes(kStride * kHeight, 0xee);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&bytes[y * kStride], words[y], sizeof words[y]);
        return bytes;
    }();
};

TEST_F(PngWriterImage, AlwaysWritesColourTypeSix) {
    // Also an image whose every pixel is opaque, where an RGB file would lose nothing.
    const std::uint32_t opaque[2] = {argb(255, 1, 2, 3), argb(255, 4, 5, 6)};
    struct Case {
        const char* name;
        const unsigned char* pixels;
        int width, height, stride;
    };
    const Case cases[] = {
        {"translucent", surface.data(), kWidth, kHeight, kStride},
        {"all opaque", reinterpret_cast<const unsigned char*>(opaque), 2, 1, 8},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<std::uint8_t>> png =
            encodeArgb32Png(c.pixels, c.width, c.height, c.stride);
        ASSERT_TRUE(png.has_value()) << c.name;
        ASSERT_GT(png->size(), 26u) << c.name;
        // IHDR follows the 8-byte signature and its own length and type: bit depth at
        // byte 24, colour type at byte 25.
        EXPECT_EQ(std::memcmp(png->data() + 12, "IHDR", 4), 0) << c.name;
        EXPECT_EQ((*png)[24], 8) << c.name;
        EXPECT_EQ((*png)[25], 6) << c.name;
    }
}

TEST_F(PngWriterImage, PixelsComeBackAsStraightRgba) {
    const std::optional<std::vector<std::uint8_t>> png =
        encodeArgb32Png(surface.data(), kWidth, kHeight, kStride);
    ASSERT_TRUE(png.has_value());
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> rgba = decodeRgba(*png, width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    const std::vector<std::uint8_t> expected = {
        255, 0,   0,   255, 12, 34,  56,  255, 0,   0,   0,   0,    // first row
        128, 0,   255, 128, 50, 125, 255, 51,  255, 255, 255, 255,  // second row
    };
    EXPECT_EQ(rgba, expected);
}

TEST(PngWriter, RefusesAnImpossibleLayout) {
    const unsigned char pixel[4] = {};
    EXPECT_EQ(encodeArgb32Png(pixel, 0, 1, 4), std::nullopt);
    EXPECT_EQ(encodeArgb32Png(pixel, 2, 1, 4), std::nullopt);
}

}  // namespace
}  // namespace lm
