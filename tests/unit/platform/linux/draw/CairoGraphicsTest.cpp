#include "platform/linux/draw/CairoGraphics.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/GeometryPrinting.h"
#include "support/Pixels.h"

namespace lm {
namespace {

class CairoGraphicsTest : public ::testing::Test {
  protected:
    std::shared_ptr<const PangoText> text = std::make_shared<const PangoText>();
    CairoTextMeasurer measurer{text};
};

TEST_F(CairoGraphicsTest, MonospacedDigitsShareOneAdvance) {
    const FontDesc tabular{25, FontWeight::Semibold, true};
    const FontDesc proportional{25, FontWeight::Semibold, false};
    const double zero = measurer.width("0", tabular);
    // Inter's tabular "4" is a few hundredths of a point narrower than the other digits;
    // proportional digits differ by points.
    for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        EXPECT_NEAR(measurer.width(digit, tabular), zero, 0.05) << digit;
    }
    EXPECT_DOUBLE_EQ(measurer.width("100", tabular), measurer.width("888", tabular));
    EXPECT_LT(measurer.width("1", proportional), measurer.width("0", proportional) - 2);
}

TEST_F(CairoGraphicsTest, WidthsAreUnroundedAndScaleWithSize) {
    const FontDesc small{10.5, FontWeight::Regular, false};
    const FontDesc large{21, FontWeight::Regular, false};
    const double w = measurer.width("Apple Silicon", small);
    EXPECT_NE(w, std::round(w));
    EXPECT_NEAR(measurer.width("Apple Silicon", large), 2 * w, 0.01);
    EXPECT_EQ(measurer.width("", small), 0);
    // Heavier weights set wider.
    EXPECT_GT(measurer.width("NETZWERK", {10, FontWeight::Semibold, false}),
              measurer.width("NETZWERK", {10, FontWeight::Regular, false}));
}

TEST_F(CairoGraphicsTest, KerningAddsSpaceBetweenCharacters) {
    auto width = [&](std::optional<double> kern) {
        return text->line("NETZWERK", {{10, FontWeight::Semibold, false}, Color::black(), kern})
                   ->logical()
                   .width /
               double(PANGO_SCALE);
    };
    EXPECT_NEAR(width(0.8) - width(std::nullopt), 7 * 0.8, 0.05);
}

// Lines are set from pango's items and glyphs instead of a PangoLayout; whatever the text,
// they must measure and draw exactly as the layout does.
TEST_F(CairoGraphicsTest, ShapedLinesMatchPangoLayoutsToThePixel) {
    const FontDesc value{18.75, FontWeight::Semibold, true};
    const FontDesc caption{7.5, FontWeight::Regular, false};
    const FontDesc label{7.875, FontWeight::Semibold, false};
    struct Case {
        const char* what;
        std::string text;
        FontDesc font;
        std::optional<double> kern;
        bool needsLayout;
        bool severalRuns = false;
    };
    const Case cases[] = {
        {"tabular digits", "1.024", value, {}, false},
        {"percent and space", "27 %", value, {}, false},
        {"dash for no value", "\u2013", value, {}, false},
        {"arrow", "\u2193", caption, {}, false},
        {"caption", "Apple M2 Max", caption, {}, false},
        {"trailing space", "12 ", caption, {}, false},
        {"letter spacing", "NETZWERK", label, 0.8, false},
        {"negative spacing", "CPU", label, -0.3, false},
        // A glyph Inter lacks (a chess king) comes from DejaVu: one line of several runs.
        {"fallback face", "GB \u2654 ok", caption, {}, false, true},
        {"fallback face, spaced", "GB \u2654 ok", label, 0.8, true},
        {"right to left", "\u05e9\u05dc\u05d5\u05dd 12", caption, {}, true},
        {"empty", "", caption, {}, true},
    };
    for (const Case& c : cases) {
        const TextAttributes attributes{c.font, Color::black(), c.kern};
        const ShapedText line(text->context(), c.text, attributes);
        PangoLayoutHandle layout = makeTextLayout(text->context(), c.text, attributes);
        EXPECT_EQ(line.usesLayout(), c.needsLayout) << c.what;
        if (c.severalRuns)
            EXPECT_GT(line.runCount(), 1u) << c.what;
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), &ink, &logical);
        auto same = [](const PangoRectangle& a, const PangoRectangle& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        EXPECT_TRUE(same(line.ink(), ink)) << c.what << ": ink";
        EXPECT_TRUE(same(line.logical(), logical)) << c.what << ": logical";
        for (double scale : {1.0, 2.0, 1.5}) {
            auto draw = [&](bool viaLayout) {
                CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 100));
                CairoContext cr(cairo_create(surface.get()));
                cairo_scale(cr.get(), scale, scale);
                // Off the pixel grid, as the view places text.
                cairo_move_to(cr.get(), 5.3, 7.7);
                if (viaLayout)
                    pango_cairo_show_layout(cr.get(), layout.get());
                else
                    line.show(cr.get());
                return surface;
            };
            CairoSurface shown = draw(false);
            CairoSurface expected = draw(true);
            EXPECT_TRUE(test::samePixels(shown.get(), expected.get()))
                << c.what << " at scale " << scale;
        }
    }
}

// Metrics come from the face itself, not from pango's sample-sentence layout; for the faces
// the view uses both give the same.
TEST_F(CairoGraphicsTest, FontMetricsAreThoseOfPangosContext) {
    const FontDesc fonts[] = {{18.75, FontWeight::Semibold, true},
                              {7.5, FontWeight::Regular, false},
                              {7.875, FontWeight::Semibold, false},
                              {12.75, FontWeight::Medium, false}};
    for (const FontDesc& font : fonts) {
        const FontMetrics m = measurer.metrics(font);
        PangoLayoutHandle layout = makeTextLayout(text->context(), "0", {font, Color::black(), {}});
        PangoFontMetricsHandle expected(pango_context_get_metrics(
            text->context(), pango_layout_get_font_description(layout.get()), nullptr));
        const double ascent = pango_font_metrics_get_ascent(expected.get()) / double(PANGO_SCALE);
        const double descent = pango_font_metrics_get_descent(expected.get()) / double(PANGO_SCALE);
        const double height = pango_font_metrics_get_height(expected.get()) / double(PANGO_SCALE);
        EXPECT_DOUBLE_EQ(m.ascender, ascent) << font.pointSize;
        EXPECT_DOUBLE_EQ(m.descender, -descent) << font.pointSize;
        EXPECT_DOUBLE_EQ(m.leading, height - ascent - descent) << font.pointSize;
    }
}

TEST_F(CairoGraphicsTest, FontMetricsHaveTheirSigns) {
    const FontMetrics m = measurer.metrics({25, FontWeight::Semibold, true});
    EXPECT_GT(m.ascender, 15);
    EXPECT_LT(m.descender, -3);
    EXPECT_GE(m.leading, 0);
    EXPECT_LT(m.ascender - m.descender + m.leading, 40);
}

TEST_F(CairoGraphicsTest, TextLayerRendersOnlyWhenItsContentsChange) {
    CairoTextLayer layer(text);
    EXPECT_EQ(layer.contents().surface, nullptr);  // no string yet
    layer.setFont({17, FontWeight::Semibold, true});
    layer.setContentsScale(1);
    layer.setString("340");
    const CairoTextLayer::Contents first = layer.contents();
    ASSERT_NE(first.surface, nullptr);
    const int width1 = cairo_image_surface_get_width(first.surface);
    EXPECT_EQ(layer.renderCount(), 1u);

    layer.setString("340");
    layer.setFrame({100, 20, 40, 21});
    layer.contents();
    EXPECT_EQ(layer.renderCount(), 1u);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"string", [&] { layer.setString("12"); }},
        {"colour", [&] { layer.setForegroundColor(Color::white(1, 0.5)); }},
        {"font",
         [&] {
             layer.setFont({17, FontWeight::Regular, true});
         }},
        {"scale", [&] { layer.setContentsScale(2); }},
    };
    std::uint64_t expected = 1;
    for (const Step& step : steps) {
        step.change();
        layer.contents();
        EXPECT_EQ(layer.renderCount(), ++expected) << step.what;
    }
    layer.setString("340");
    const CairoTextLayer::Contents doubled = layer.contents();
    EXPECT_NEAR(cairo_image_surface_get_width(doubled.surface), 2 * width1, 4);
}

// Layouts are shared between measuring and rendering and kept for strings that come back:
// whatever came before, a layer shows and the measurer reports what a fresh stack would.
TEST_F(CairoGraphicsTest, SharedLayoutsNeverServeAStaleString) {
    const FontDesc value{25, FontWeight::Semibold, true};
    const FontDesc caption{10, FontWeight::Regular, false};
    struct Step {
        std::string string;
        FontDesc font;
        double scale;
    };
    std::vector<Step> steps = {
        {"12", value, 2},    {"7", value, 2},   {"12", value, 2},  {"12", caption, 2},
        {"12", value, 2},    {"12", value, 1},  {"7", value, 1},   {"7", caption, 1},
        {"100", value, 2},   {"1", value, 2},   {"10", value, 2},  {"100", value, 2},
    };
    // More strings than are kept, then the first ones again.
    for (std::size_t i = 0; i < PangoText::kMaxShaped + 4; ++i)
        steps.push_back({std::to_string(200 + i), value, 2});
    steps.push_back({"7", value, 2});
    steps.push_back({"12", caption, 1});

    CairoTextLayer layer(text);
    for (const Step& step : steps) {
        const std::string what = step.string + " at " + std::to_string(step.font.pointSize) +
                                 " pt, scale " + std::to_string(step.scale);
        measurer.width(step.string, step.font);
        layer.setString(step.string);
        layer.setFont(step.font);
        layer.setContentsScale(step.scale);

        auto freshText = std::make_shared<const PangoText>();
        CairoTextLayer fresh(freshText);
        fresh.setString(step.string);
        fresh.setFont(step.font);
        fresh.setContentsScale(step.scale);
        const CairoTextLayer::Contents shown = layer.contents();
        const CairoTextLayer::Contents expected = fresh.contents();
        EXPECT_TRUE(test::samePixels(shown.surface, expected.surface)) << what;
        EXPECT_EQ(shown.extent, expected.extent) << what;
        EXPECT_EQ(measurer.width(step.string, step.font),
                  CairoTextMeasurer(freshText).width(step.string, step.font))
            << what;
    }
}

}  // namespace
}  // namespace lm
