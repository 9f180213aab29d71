#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Drawing.h"
#include "platform/Layers.h"
#include "platform/linux/draw/CairoHandles.h"

namespace lm {

// Starts fontconfig's set-up (reading its configuration, some 10 ms) in pango's own thread
// and returns at once; the first text work on this thread later waits only for what is left.
void startFontSetup();

// Text set with pango on cairo: the system font is Inter (sans-serif when it is missing),
// sized in points, tabular digits through the "tnum" feature. Glyph positions and metrics are
// not hinted or rounded, so a measured width is exact and the same at every scale.
class PangoText {
  public:
    PangoText();
    // A layout of one line of text, for measuring and for drawing at any transformation;
    // kern adds that many points between characters.
    PangoLayoutHandle layout(const std::string& text, const TextAttributes& attributes) const;
    FontMetrics metrics(const FontDesc& font) const;

  private:
    PangoContextHandle context_;
};

class CairoTextMeasurer : public TextMeasurer {
  public:
    explicit CairoTextMeasurer(std::shared_ptr<const PangoText> text);
    double width(const std::string& text, const FontDesc& font) const override;
    FontMetrics metrics(const FontDesc& font) const override;

  private:
    struct Key {
        std::string text;
        double pointSize;
        int weight;
        bool monospacedDigits;
        auto operator<=>(const Key&) const = default;
    };
    // The view measures every number on every sample although few of them change; shaping
    // is the costly part, so widths are remembered. Bounded: cleared when it fills up.
    static constexpr std::size_t kMaxCachedWidths = 512;

    std::shared_ptr<const PangoText> text_;
    mutable std::map<Key, double> widths_;
};

// Draws into a cairo context whose user space is the view's points.
class CairoCanvas : public Canvas {
  public:
    CairoCanvas(cairo_t* cr, std::shared_ptr<const PangoText> text);
    void fillRect(const Rect& rect, const Color& color) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void fillRoundedRect(const Rect& rect, double xRadius, double yRadius,
                         const Color& color) override;
    void drawText(const std::string& text, Point topLeft,
                  const TextAttributes& attributes) override;

  private:
    cairo_t* cr_;
    std::shared_ptr<const PangoText> text_;
};

// A text layer whose contents are a cached image surface rendered with pango.
class CairoTextLayer : public TextLayer {
  public:
    explicit CairoTextLayer(std::shared_ptr<const PangoText> text);

    // The rendered text at contentsScale pixels per point; re-rendered only when string, font,
    // colour or scale changed since the last call. Null while there is no string.
    struct Contents {
        cairo_surface_t* surface = nullptr;  // owned by the layer
        Rect extent;  // where the surface goes, in points relative to the frame's origin
    };
    Contents contents();
    // How many times the contents were rendered.
    std::uint64_t renderCount() const { return renderCount_; }

  private:
    std::shared_ptr<const PangoText> text_;
    CairoSurface surface_;
    Rect extent_;
    std::uint64_t renderedVersion_ = 0;
    bool rendered_ = false;
    std::uint64_t renderCount_ = 0;
};

class CairoLayerFactory : public LayerFactory {
  public:
    explicit CairoLayerFactory(std::shared_ptr<const PangoText> text);
    std::shared_ptr<TextLayer> makeTextLayer() override;
    std::shared_ptr<PlainLayer> makePlainLayer() override;

  private:
    std::shared_ptr<const PangoText> text_;
};

}  // namespace lm
