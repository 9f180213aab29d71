#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Font.h"
#include "platform/Geometry.h"

// Fonts, colours, paths, text measurement and the drawing surface of a view. Every length is
// in points in the view's space: origin at the top-left, y growing downwards.
namespace lm {

// Straight (not premultiplied) sRGB components from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color white(double level, double alpha) {
        return {level, level, level, alpha};
    }
    static constexpr Color sRGB(double r, double g, double b, double a) { return {r, g, b, a}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    friend bool operator==(const Color&, const Color&) = default;
};

// How a string is drawn: font, colour and, when present, extra points after each character.
struct TextAttributes {
    FontDesc font;
    Color color;
    std::optional<double> kern;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// Vertical metrics of a font in points. The descender lies below the baseline and is negative.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;
    double leading = 0;
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Advance width of the single-line text in points, exact: not rounded to pixels.
    virtual double width(const std::string& text, const FontDesc& font) const = 0;
    virtual FontMetrics metrics(const FontDesc& font) const = 0;
};

// An outline built from straight lines and circular arcs.
struct Path {
    enum class Verb { Move, Line, Arc, Close };
    struct Element {
        Verb verb = Verb::Move;
        Point point;              // Move, Line: the target; Arc: the centre
        double radius = 0;        // Arc only
        double startDegrees = 0;  // Arc only
        double endDegrees = 0;    // Arc only; the arc runs towards increasing angles
    };
    std::vector<Element> elements;

    void moveTo(Point p) { elements.push_back({Verb::Move, p}); }
    void lineTo(Point p) { elements.push_back({Verb::Line, p}); }
    // Connects the current point to the arc's start with a straight line, as every path API does.
    void appendArc(Point center, double radius, double startDegrees, double endDegrees) {
        elements.push_back({Verb::Arc, center, radius, startDegrees, endDegrees});
    }
    void close() { elements.push_back({Verb::Close, {}}); }
};

// The drawing context a view draws its static content into.
class Canvas {
  public:
    virtual ~Canvas() = default;
    // Fills with the context's current compositing operation.
    virtual void fillRect(const Rect& rect, const Color& color) = 0;
    virtual void fillPath(const Path& path, const Color& color) = 0;
    virtual void strokePath(const Path& path, const Color& color, double lineWidth) = 0;
    virtual void fillRoundedRect(const Rect& rect, double xRadius, double yRadius,
                                 const Color& color) = 0;
    // One line of text whose top-left corner (top of the line box) is at the point.
    virtual void drawText(const std::string& text, Point topLeft,
                          const TextAttributes& attributes) = 0;
};

}  // namespace lm
