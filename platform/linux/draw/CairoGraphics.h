#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Drawing.h"
#include "platform/Layers.h"
#include "platform/linux/draw/CairoHandles.h"

namespace lm {

// Starts fontconfig's set-up (reading its configuration, some 10 ms) in pango's own thread
// and returns at once; the first text work on this thread later waits only for what is left.
void startFontSetup();

// A PangoLayout of the text with the font, tabular digits and letter spacing.
PangoLayoutHandle makeTextLayout(PangoContext* context, const std::string& text,
                                 const TextAttributes& attributes);

// One line of text, shaped once: measured and drawn exactly as a one-line PangoLayout would
// be. A PangoLayout asks each of its fonts for their metrics whenever it builds its lines, and
// the first time per font pango works those out by laying out a whole sample sentence in a
// context of its own: another fontconfig match and sort and two more threads, about a quarter
// of a snapshot's work. A left-to-right line is set here from pango's items and glyphs, which
// need none of it; right-to-left runs, letter spacing over several runs and the empty string
// keep a PangoLayout.
class ShapedText {
  public:
    ShapedText(PangoContext* context, const std::string& text, const TextAttributes& attributes);
    // In Pango units, the origin at the text's top left, as a layout's extents.
    const PangoRectangle& ink() const { return ink_; }
    const PangoRectangle& logical() const { return logical_; }
    // Draws the text with its top left at the current point (the origin without one).
    void show(cairo_t* cr) const;
    // Whether the text needed a PangoLayout after all.
    bool usesLayout() const { return layout_ != nullptr; }
    std::size_t runCount() const { return runs_.size(); }

  private:
    struct Run {
        PangoItemHandle item;
        PangoGlyphStringHandle glyphs;
        int x = 0;  // from the line's start, Pango units
    };
    bool setRuns(PangoContext* context, const std::string& text, PangoAttrList* attributes,
                 int letterSpacing);

    std::vector<Run> runs_;
    PangoLayoutHandle layout_;
    PangoRectangle ink_{};
    PangoRectangle logical_{};
    int baseline_ = 0;  // from the top, Pango units
};

// Text set with pango on cairo: the system font is Inter (sans-serif when it is missing),
// sized in points, tabular digits through the "tnum" feature. Glyph positions and metrics are
// not hinted or rounded, so a measured width is exact and the same at every scale.
class PangoText {
  public:
    PangoText();
    // A line of text, for measuring and for drawing at any transformation; kern adds that
    // many points between characters.
    std::shared_ptr<const ShapedText> line(const std::string& text,
                                           const TextAttributes& attributes) const;
    // The same without kerning, shaped once and kept among the last kMaxShaped strings:
    // measuring a string and rendering it shape it once, and a value that comes back is
    // not shaped again. Lines only hold glyphs; the colour is the drawing's.
    std::shared_ptr<const ShapedText> shaped(const std::string& text, const FontDesc& font) const;
    FontMetrics metrics(const FontDesc& font) const;
    PangoContext* context() const { return context_.get(); }

    static constexpr std::size_t kMaxShaped = 32;

  private:
    struct Shaped {
        std::string text;
        FontDesc font;
        std::shared_ptr<const ShapedText> line;
    };

    PangoContextHandle context_;
    // Most recently used first.
    mutable std::vector<Shaped> shaped_;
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
