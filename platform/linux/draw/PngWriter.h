#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lm {

// Encodes pixels in cairo's ARGB32 layout (native-endian 32-bit words, alpha premultiplied)
// as an 8-bit RGBA PNG with straight alpha. The PNG always has its alpha channel, also
// when every pixel is opaque, so readers see the same kind of image every time. Absent when
// libpng fails.
std::optional<std::vector<std::uint8_t>> encodeArgb32Png(const unsigned char* pixels, int width,
                                                         int height, int stride);

// One premultiplied ARGB32 word as straight R, G, B, A bytes, rounded to nearest.
void unpremultiplyArgb32(std::uint32_t argb, std::uint8_t rgba[4]);

}  // namespace lm
