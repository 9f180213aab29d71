#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace lm::test {

// One pixel of an ARGB32 image, alpha taken out again (exact for opaque pixels).
struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "rgba(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline Rgba pixelAt(cairo_surface_t* image, int x, int y) {
    cairo_surface_flush(image);
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    Rgba c{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
           static_cast<int>(p & 255), static_cast<int>(p >> 24)};
    if (c.a > 0 && c.a < 255) {
        c.r = (c.r * 255 + c.a / 2) / c.a;
        c.g = (c.g * 255 + c.a / 2) / c.a;
        c.b = (c.b * 255 + c.a / 2) / c.a;
    }
    return c;
}

// Each component within the tolerance.
inline bool near(const Rgba& p, const Rgba& q, int tolerance = 2) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance && std::abs(p.a - q.a) <= tolerance;
}

// Two ARGB32 images of the same size with the same bytes in every pixel.
inline bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
        return false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* ra =
            cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
        const unsigned char* rb =
            cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
        if (std::memcmp(ra, rb, static_cast<std::size_t>(width) * 4) != 0)
            return false;
    }
    return true;
}

}  // namespace lm::test
