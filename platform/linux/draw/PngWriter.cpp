#include "platform/linux/draw/PngWriter.h"

#include <png.h>

#include <cstring>

namespace lm {

void unpremultiplyArgb32(std::uint32_t argb, std::uint8_t rgba[4]) {
    const std::uint32_t alpha = argb >> 24;
    rgba[3] = static_cast<std::uint8_t>(alpha);
    for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t premultiplied = (argb >> (16 - 8 * channel)) & 0xff;
        // A transparent pixel has no colour; premultiplied values above alpha (which a
        // well-formed surface never holds) are clamped.
        const std::uint32_t straight =
            alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha;
        rgba[channel] = static_cast<std::uint8_t>(straight > 255 ? 255 : straight);
    }
}

std::optional<std::vector<std::uint8_t>> encodeArgb32Png(const unsigned char* pixels, int width,
                                                         int height, int stride) {
    if (width <= 0 || height <= 0 || stride < width * 4) {
        return std::nullopt;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> straight(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, row + x * 4, sizeof argb);
            unpremultiplyArgb32(argb, &straight[y * rowBytes + x * 4]);
        }
    }

    // libpng's simplified interface: no setjmp here, and an RGBA format always gives colour
    // type 6.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    png.resize(size);
    return png;
}

}  // namespace lm
