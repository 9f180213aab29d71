#include <cairo.h>

#include <cmath>

#include "platform/Bitmap.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/draw/PngWriter.h"
#include "platform/linux/draw/ViewRenderer.h"

namespace lm {

namespace {

class CairoBitmapImage : public BitmapImage {
  public:
    explicit CairoBitmapImage(CairoSurface surface) : surface_(std::move(surface)) {}

    std::optional<std::vector<std::uint8_t>> pngData() const override {
        // cairo's own PNG writer drops the alpha channel of an opaque image.
        cairo_surface_flush(surface_.get());
        return encodeArgb32Png(cairo_image_surface_get_data(surface_.get()),
                               cairo_image_surface_get_width(surface_.get()),
                               cairo_image_surface_get_height(surface_.get()),
                               cairo_image_surface_get_stride(surface_.get()));
    }

  private:
    CairoSurface surface_;
};

class CairoBitmapContext : public BitmapContext {
  public:
    CairoBitmapContext(CairoSurface surface, CairoContext cr, int height)
        : surface_(std::move(surface)), cr_(std::move(cr)) {
        // Image rows run top-down in cairo; this base gives the bottom-left origin of a
        // bitmap context, so callers transform exactly as they would there.
        cairo_translate(cr_.get(), 0, height);
        cairo_scale(cr_.get(), 1, -1);
    }

    void scale(double sx, double sy) override { cairo_scale(cr_.get(), sx, sy); }
    void translate(double tx, double ty) override { cairo_translate(cr_.get(), tx, ty); }

    void render(View& view) override {
        double dx = 1;
        double dy = 0;
        cairo_user_to_device_distance(cr_.get(), &dx, &dy);
        ViewRenderer renderer;
        renderer.render(cr_.get(), view, std::hypot(dx, dy), view.alphaValue());
    }

    std::unique_ptr<BitmapImage> makeImage() override {
        cairo_surface_flush(surface_.get());
        const int width = cairo_image_surface_get_width(surface_.get());
        const int height = cairo_image_surface_get_height(surface_.get());
        CairoSurface copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        CairoContext cr(cairo_create(copy.get()));
        cairo_set_source_surface(cr.get(), surface_.get(), 0, 0);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
        cairo_surface_flush(copy.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<CairoBitmapImage>(std::move(copy));
    }

  private:
    CairoSurface surface_;
    CairoContext cr_;
};

class CairoBitmapFactory : public BitmapContextFactory {
  public:
    std::unique_ptr<BitmapContext> make(int width, int height) override {
        if (width <= 0 || height <= 0) {
            return nullptr;
        }
        CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        CairoContext cr(cairo_create(surface.get()));
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<CairoBitmapContext>(std::move(surface), std::move(cr), height);
    }
};

}  // namespace

std::unique_ptr<BitmapContextFactory> systemBitmaps() {
    return std::make_unique<CairoBitmapFactory>();
}

}  // namespace lm
