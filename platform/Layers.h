#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Drawing.h"
#include "platform/Geometry.h"

// Retained layers above a view's static content. A layer never animates: every change shows
// at the next frame the host draws. Each change of what a layer shows bumps changeCount(), so
// a host can find what moved or changed since it last drew.
namespace lm {

class Layer {
  public:
    virtual ~Layer() = default;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame) {
        if (!(frame == frame_)) {
            frame_ = frame;
            ++changeCount_;
        }
    }
    // Grows with every change of frame or contents.
    std::uint64_t changeCount() const { return changeCount_; }

  protected:
    void changed() { ++changeCount_; }

  private:
    Rect frame_;
    std::uint64_t changeCount_ = 0;
};

// A rectangle filled with one colour, with rounded corners.
class PlainLayer : public Layer {
  public:
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) {
        if (!(color == backgroundColor_)) {
            backgroundColor_ = color;
            changed();
        }
    }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) {
        if (radius != cornerRadius_) {
            cornerRadius_ = radius;
            changed();
        }
    }

  private:
    Color backgroundColor_ = Color::white(0, 0);
    double cornerRadius_ = 0;
};

// One line of text, left-aligned at the frame's top-left, never wrapped or truncated. Its
// contents are rendered at contentsScale pixels per point, once per change of string, font,
// colour or scale; moving the frame never renders them again.
class TextLayer : public Layer {
  public:
    // Absent until a string is first set.
    const std::optional<std::string>& string() const { return string_; }
    void setString(const std::string& text) {
        if (string_ != text) {
            string_ = text;
            contentsChanged();
        }
    }
    const FontDesc& font() const { return font_; }
    void setFont(const FontDesc& font) {
        if (!(font == font_)) {
            font_ = font;
            contentsChanged();
        }
    }
    const Color& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const Color& color) {
        if (!(color == foregroundColor_)) {
            foregroundColor_ = color;
            contentsChanged();
        }
    }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) {
        if (scale != contentsScale_) {
            contentsScale_ = scale;
            contentsChanged();
        }
    }
    // Grows whenever the rendered contents become stale.
    std::uint64_t contentsVersion() const { return contentsVersion_; }

  private:
    void contentsChanged() {
        ++contentsVersion_;
        changed();
    }

    std::optional<std::string> string_;
    FontDesc font_;
    Color foregroundColor_ = Color::white(1, 1);
    double contentsScale_ = 1;
    std::uint64_t contentsVersion_ = 0;
};

// Makes the layers a view puts above its static content; the host that draws the view must
// know how to render them.
class LayerFactory {
  public:
    virtual ~LayerFactory() = default;
    virtual std::shared_ptr<TextLayer> makeTextLayer() = 0;
    virtual std::shared_ptr<PlainLayer> makePlainLayer() = 0;
};

// The measurer and layer factory of this machine's drawing stack (cairo and pango on Linux).
struct Graphics {
    std::shared_ptr<TextMeasurer> measurer;
    std::shared_ptr<LayerFactory> layers;
};
Graphics systemGraphics();

}  // namespace lm
