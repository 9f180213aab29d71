#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/View.h"

namespace lm {

// An encoded, immutable copy of a bitmap's pixels.
class BitmapImage {
  public:
    virtual ~BitmapImage() = default;
    // The image as PNG bytes; absent when encoding fails.
    virtual std::optional<std::vector<std::uint8_t>> pngData() const = 0;
};

// An off-screen RGBA bitmap, 8 bits per component, alpha premultiplied. Like a bitmap
// context, its initial space has the origin at the bottom-left corner, one unit per pixel and
// y growing upwards; scale() and translate() change the transformation for what follows.
class BitmapContext {
  public:
    virtual ~BitmapContext() = default;
    virtual void scale(double sx, double sy) = 0;
    virtual void translate(double tx, double ty) = 0;
    // Draws the view with its static content and layers, as its host would, in the current
    // transformation; the view's own space must map to the bitmap the right way up.
    virtual void render(View& view) = 0;
    // A copy of the pixels; null when none can be made.
    virtual std::unique_ptr<BitmapImage> makeImage() = 0;
};

class BitmapContextFactory {
  public:
    virtual ~BitmapContextFactory() = default;
    // Null when no bitmap of that size can be created.
    virtual std::unique_ptr<BitmapContext> make(int width, int height) = 0;
};

// The bitmaps of this machine's drawing stack (cairo image surfaces on Linux).
std::unique_ptr<BitmapContextFactory> systemBitmaps();

}  // namespace lm
