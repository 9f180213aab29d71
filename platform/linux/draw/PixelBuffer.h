#pragma once

#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace lm {

// Premultiplied 32-bit ARGB pixels in the machine's byte order (cairo's ARGB32, an X image of
// depth 24 or 32 on a server of the same byte order, wl_shm's ARGB8888) that a window system
// hands over to be drawn into: a whole frame, or a part of one whose top-left pixel lies at
// (x, y) of the panel.
struct PixelBuffer {
    unsigned char* data = nullptr;
    int stride = 0;  // bytes from one row to the next, a multiple of 4
    int width = 0, height = 0;
    int x = 0, y = 0;
};

// Pixels of their own, transparent to begin with: a part of a frame sent on its own.
class PixelImage {
  public:
    PixelImage(int width, int height, int x = 0, int y = 0)
        : data_(std::size_t(width) * std::size_t(height)),
          pixels_{reinterpret_cast<unsigned char*>(data_.data()), width * 4, width, height, x, y} {}
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    const PixelBuffer& pixels() const { return pixels_; }

  private:
    std::vector<std::uint32_t> data_;
    PixelBuffer pixels_;
};

}  // namespace lm
