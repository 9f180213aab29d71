/*
 * Checks the panel view from its column arithmetic to the frames of its layers, using a recording
 * canvas, fake layers and a fake text measurer. Labels, dividers and tracks are drawn through
 * draw, while changing numbers and bars live in sublayers that the first layout creates. Tests
 * that look at layers must therefore run a layout first; after that, setMetrics updates them
 * directly. Vertical positions derive from the notch height and horizontal ones from the view's
 * width, which is why the expected numbers recur across tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SnapshotMode.h"
#include "hud/StatsView.h"
#include "platform/ProcessorCount.h"
#include "support/FakeGraphics.h"
#include "support/GeometryPrinting.h"
#include "support/RecordingCanvas.h"

namespace lm {
namespace {

using test::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

// Four columns share what is left of 560 points after two margins of 22 and three gaps of 14: (560
// - 44 - 42) / 4 = 118.5.
constexpr double kColumnWidth = 118.5;
// Each column starts one width plus one gap after the last, a step of 132.5.
constexpr double kColumnX[4] = {22, 154.5, 287, 419.5};

class StatsViewTest : public ::testing::Test {
  protected:
    // The default height is the default notch of 37 plus 92 points of content.
    std::unique_ptr<StatsView> makeView(Size size = {560, 129}) {
        return std::make_unique<StatsView>(size, layers, measurer);
    }
    // Sublayers in the order they were added.
    std::shared_ptr<TextLayer> text(const StatsView& view, std::size_t index) {
        // Indexes 0-2 are the percentages, 3-5 their "%" signs, 6 the RAM caption, 7-8 the network
        // values and 9-10 their units. Before the first layout there are no sublayers, and at()
        // throws.
        return std::dynamic_pointer_cast<TextLayer>(view.sublayers().at(index));
    }
    std::shared_ptr<PlainLayer> bar(const StatsView& view, std::size_t i) {
        // Bars follow the eleven text layers, so an added text layer would shift this offset.
        return std::dynamic_pointer_cast<PlainLayer>(view.sublayers().at(11 + i));
    }
    std::vector<std::string> strings(const StatsView& view) {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < 11; ++i) {
            result.push_back(text(view, i)->string().value_or("<none>"));
        }
        return result;
    }
    RecordingCanvas drawn(StatsView& view) {
        RecordingCanvas canvas;
        view.draw(&canvas);
        return canvas;
    }

    // The test framework builds a new fixture for each test, so the call and layer counts kept by
    // these fakes start afresh. Views made within one test share them.
    std::shared_ptr<test::FakeLayerFactory> layers = std::make_shared<test::FakeLayerFactory>();
    std::shared_ptr<test::FakeTextMeasurer> measurer = std::make_shared<test::FakeTextMeasurer>();
};

// ---- Columns and the static drawing ----

TEST_F(StatsViewTest, ColumnsShareTheWidthAndIgnoreHeightAndNotch) {
    auto view = makeView();
    for (double notch : {37.0, 32.0, 0.0}) {
        view->setNotchHeight(notch);
        // Height changes along with the notch here, yet the columns must come out the same each
        // time.
        view->setSize({560, notch + 92});
        const auto cols = view->columns();
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(cols[i].x, kColumnX[i]) << "column " << i;
            EXPECT_DOUBLE_EQ(cols[i].w, kColumnWidth) << "column " << i;
        }
    }
    view->setSize({600, 129});
    // At 600 points the width becomes (600 - 86) / 4 = 128.5, which puts the last column at 449.5.
    EXPECT_DOUBLE_EQ(view->columns()[3].x, 22 + 3 * (128.5 + 14));
}

// Expected y positions for one notch height. Each is the notch plus a fixed offset: dividers run
// from +10 to +76, labels sit at +8, tracks at +58, captions at +68 and the arrows at +24 and +47.
struct GridCase {
    double notchHeight;
    double dividerTop, dividerBottom, label, track, caption, downArrow, upArrow;
};

TEST_F(StatsViewTest, StaticContentSitsOnTheVerticalGrid) {
    const GridCase cases[] = {
        {37, 47, 113, 45, 95, 105, 61, 84},
        {32, 42, 108, 40, 90, 100, 56, 79},
    };
    for (const GridCase& c : cases) {
        auto view = makeView();
        view->setNotchHeight(c.notchHeight);
        RecordingCanvas canvas = drawn(*view);
        SCOPED_TRACE(c.notchHeight);

        const auto strokes = canvas.of(Kind::StrokePath);
        ASSERT_EQ(strokes.size(), 4u);
        // Dividers stand in the middle of the 14-point gaps: 22 + 118.5 + 7 = 147.5.
        const double dividerX[3] = {147.5, 280, 412.5};
        for (int i = 0; i < 3; ++i) {
            // Stroke 0 is the line along the bottom edge, so the dividers start at index 1.
            const Path& p = strokes[1 + i].path;
            ASSERT_EQ(p.elements.size(), 2u);
            EXPECT_DOUBLE_EQ(p.elements[0].point.x, dividerX[i]);
            EXPECT_DOUBLE_EQ(p.elements[1].point.x, dividerX[i]);
            EXPECT_DOUBLE_EQ(p.elements[0].point.y, c.dividerTop);
            EXPECT_DOUBLE_EQ(p.elements[1].point.y, c.dividerBottom);
            EXPECT_EQ(strokes[1 + i].lineWidth, 1);
        }

        const auto texts = canvas.of(Kind::DrawText);
        // Four labels, two captions and two arrows. The RAM caption is missing from the count
        // because its text changes and it is a layer.
        ASSERT_EQ(texts.size(), 8u);
        const char* labels[4] = {"CPU", "GPU", "RAM", "NETZWERK"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(texts[i].text, labels[i]);
            EXPECT_EQ(texts[i].at, (Point{kColumnX[i], c.label}));
        }
        EXPECT_EQ(texts[4].at, (Point{22, c.caption}));
        EXPECT_EQ(texts[5].at, (Point{154.5, c.caption}));
        EXPECT_EQ(texts[6].text, "\u2193");
        EXPECT_EQ(texts[6].at, (Point{419.5, c.downArrow}));
        EXPECT_EQ(texts[7].text, "\u2191");
        EXPECT_EQ(texts[7].at, (Point{419.5, c.upArrow}));

        const auto tracks = canvas.of(Kind::FillRoundedRect);
        ASSERT_EQ(tracks.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tracks[i].rect, (Rect{kColumnX[i], c.track, kColumnWidth, 5}));
            EXPECT_EQ(tracks[i].xRadius, 2.5);
            EXPECT_EQ(tracks[i].yRadius, 2.5);
            EXPECT_EQ(tracks[i].color, Color::white(1, 0.13));
        }
    }
}

TEST_F(StatsViewTest, DrawsInOrderWithBackdropOnlyWhenAsked) {
    for (bool backdrop : {false, true}) {
        auto view = makeView();
        view->setShowsBackdrop(backdrop);
        RecordingCanvas canvas = drawn(*view);
        std::vector<Kind> expected;
        if (backdrop) {
            expected.push_back(Kind::FillRect);
        }
        // The expected order is panel, bottom edge with three dividers, four labels with two
        // captions, tracks, then arrows. The backdrop has to come first, since anything drawn
        // before it would be covered by its opaque fill.
        expected.push_back(Kind::FillPath);
        expected.insert(expected.end(), 4, Kind::StrokePath);
        expected.insert(expected.end(), 6, Kind::DrawText);
        expected.insert(expected.end(), 3, Kind::FillRoundedRect);
        expected.insert(expected.end(), 2, Kind::DrawText);
        std::vector<Kind> kinds;
        for (const auto& op : canvas.ops) {
            kinds.push_back(op.kind);
        }
        EXPECT_EQ(kinds, expected) << "backdrop " << backdrop;
        if (backdrop) {
            EXPECT_EQ(canvas.ops[0].rect, (Rect{0, 0, 560, 129}));
            EXPECT_EQ(canvas.ops[0].color, Color::white(0.16, 1));
        }
    }
    auto view = makeView();
    view->draw(nullptr);  // no context: nothing to draw into, and no crash
}

TEST_F(StatsViewTest, PanelHasSquareTopAndRoundedBottomCorners) {
    struct Case {
        double height, radius;
    };
    // The corner radius is 24 but at most half the height, so a view 40 points high gets 20.
    for (const Case c : {Case{129, 24}, Case{40, 20}}) {
        auto view = makeView({560, c.height});
        RecordingCanvas canvas = drawn(*view);
        const auto fills = canvas.of(Kind::FillPath);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, Color::black());
        const auto& e = fills[0].path.elements;
        ASSERT_EQ(e.size(), 7u);
        const double H = c.height;
        const double r = c.radius;
        EXPECT_EQ(e[0].point, (Point{0, 0}));
        EXPECT_EQ(e[1].point, (Point{560, 0}));
        EXPECT_EQ(e[2].point, (Point{560, H - r}));
        EXPECT_EQ(e[3].verb, Path::Verb::Arc);
        // For arcs the recorded point is the centre, not an end point. With y growing downwards, 0
        // to 90 degrees runs from the right edge to the bottom edge.
        EXPECT_EQ(e[3].point, (Point{560 - r, H - r}));
        EXPECT_EQ(e[3].radius, r);
        EXPECT_EQ(e[3].startDegrees, 0);
        EXPECT_EQ(e[3].endDegrees, 90);
        EXPECT_EQ(e[4].point, (Point{r, H}));
        EXPECT_EQ(e[5].point, (Point{r, H - r}));
        EXPECT_EQ(e[5].startDegrees, 90);
        EXPECT_EQ(e[5].endDegrees, 180);
        EXPECT_EQ(e[6].verb, Path::Verb::Close);

        // The bottom edge line runs across the full width, over the corners too.
        const Path edge = canvas.of(Kind::StrokePath)[0].path;
        // Half a point above the lower edge is the centre line of the last row of points, so a
        // stroke one point wide would lie fully inside the view.
        EXPECT_EQ(edge.elements[0].point, (Point{0, H - 0.5}));
        EXPECT_EQ(edge.elements[1].point, (Point{560, H - 0.5}));
    }
}

TEST_F(StatsViewTest, TextAttributesCarryKerningOnlyForTrackedLabels) {
    auto view = makeView();
    // Fixes the caption's text, which would otherwise depend on the machine running the test.
    view->setCoreCount(8);
    RecordingCanvas canvas = drawn(*view);
    const auto texts = canvas.of(Kind::DrawText);
    const FontDesc label{10, FontWeight::Semibold, false};
    const FontDesc caption{10.5, FontWeight::Regular, false};
    const FontDesc arrow{16, FontWeight::Semibold, false};
    EXPECT_EQ(texts[0].attributes, (TextAttributes{label, Color::white(1, 0.42), 0.8}));
    EXPECT_EQ(texts[4].text, "8 Kerne");
    EXPECT_EQ(texts[4].attributes, (TextAttributes{caption, Color::white(1, 0.36), std::nullopt}));
    EXPECT_EQ(texts[5].text, "Apple Silicon");
    EXPECT_EQ(texts[6].attributes,
              (TextAttributes{arrow, Color::sRGB(0.36, 0.86, 0.95, 1), std::nullopt}));
    EXPECT_EQ(texts[7].attributes,
              (TextAttributes{arrow, Color::sRGB(1.0, 0.63, 0.32, 1), std::nullopt}));
}

TEST_F(StatsViewTest, FreshViewDefaults) {
    auto view = makeView();
    EXPECT_EQ(view->notchHeight(), 37);
    EXPECT_FALSE(view->showsBackdrop());
    EXPECT_EQ(view->chipName(), "Apple Silicon");
    // Compared with the same function the default comes from, because the number differs between
    // machines.
    EXPECT_EQ(view->coreCount(), processorCount());
    // Layers are not created by the constructor. The drawing checked next works without them.
    EXPECT_TRUE(view->sublayers().empty());
    EXPECT_EQ(drawn(*view).of(Kind::DrawText)[4].text, std::to_string(processorCount()) + " Kerne");
}

// ---- Layers ----

TEST_F(StatsViewTest, LayersAreBuiltOnceInOrderWithTheirFontsAndColours) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    ASSERT_EQ(view->sublayers().size(), 14u);
    const FontDesc value{25, FontWeight::Semibold, true};
    const FontDesc unit{12, FontWeight::Medium, true};
    const FontDesc caption{10.5, FontWeight::Regular, false};
    const FontDesc netValue{17, FontWeight::Semibold, true};
    const FontDesc netUnit{10, FontWeight::Regular, false};
    const Color valueColor = Color::white(1, 0.95);
    const Color labelColor = Color::white(1, 0.42);
    const Color captionColor = Color::white(1, 0.36);
    const struct {
        FontDesc font;
        Color color;
    } expected[11] = {
        {value, valueColor},     {value, valueColor},     {value, valueColor},
        {unit, labelColor},      {unit, labelColor},      {unit, labelColor},
        {caption, captionColor}, {netValue, valueColor},  {netValue, valueColor},
        {netUnit, captionColor}, {netUnit, captionColor},
    };
    for (std::size_t i = 0; i < 11; ++i) {
        auto layer = text(*view, i);
        ASSERT_NE(layer, nullptr) << i;
        EXPECT_EQ(layer->font(), expected[i].font) << i;
        EXPECT_EQ(layer->foregroundColor(), expected[i].color) << i;
        // No window scale has been set, and the view falls back to 2.
        EXPECT_EQ(layer->contentsScale(), 2) << i;
    }
    const Color barColors[3] = {Color::sRGB(0.36, 0.67, 1.0, 1), Color::sRGB(0.78, 0.51, 1.0, 1),
                                Color::sRGB(0.34, 0.87, 0.6, 1)};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(bar(*view, i), nullptr);
        EXPECT_EQ(bar(*view, i)->backgroundColor(), barColors[i]);
        EXPECT_EQ(bar(*view, i)->cornerRadius(), 2.5);
    }

    // A forced second layout must reuse the layers. The factory's counts also catch layers that
    // were created again but never added to the view.
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->sublayers().size(), 14u);
    EXPECT_EQ(layers->textLayers.size(), 11u);
    EXPECT_EQ(layers->plainLayers.size(), 3u);
}

TEST_F(StatsViewTest, FirstLayoutOfAFreshView) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    // Without a record, CPU and GPU show a dash for "unknown", while RAM shows 0 because its share
    // is worked out from a total of zero.
    EXPECT_EQ(strings(*view),
              (std::vector<std::string>{"\u2013", "\u2013", "0", "%", "%", "%", "0,0 / 0,0 GB",
                                        "0,0", "0,0", "B/s", "B/s"}));
    // Frames: width = ceil(measured) + 2, height = ceil(ascender - descender + leading).
    const double dash = 0.55 * 25;  // one character at 25 points
    // The fake measurer gives each character 0.55 of the point size, so the dash is 13.75 wide and
    // its frame ceil(13.75) + 2 = 16.
    EXPECT_EQ(text(*view, 0)->frame(), (Rect{22, 60, std::ceil(dash) + 2, 31}));
    // The "%" is placed from the unrounded width, 22 + 13.75 + 2 = 37.75, not from the edge of the
    // number's rounded frame.
    EXPECT_EQ(text(*view, 3)->frame(), (Rect{22 + dash + 2, 71, std::ceil(6.6) + 2, 15}));
    EXPECT_EQ(text(*view, 5)->frame(), (Rect{287 + dash + 2, 71, 9, 15}));
    EXPECT_EQ(text(*view, 6)->frame(), (Rect{287, 105, std::ceil(12 * 5.775) + 2, 13}));
    // Network values start 15 points into the fourth column, 419.5 + 15 = 434.5, which leaves room
    // for the arrows drawn at 419.5.
    EXPECT_EQ(text(*view, 7)->frame(), (Rect{434.5, 62, std::ceil(3 * 9.35) + 2, 21}));
    EXPECT_EQ(text(*view, 8)->frame(), (Rect{434.5, 85, 31, 21}));
    EXPECT_EQ(text(*view, 9)->frame(), (Rect{434.5 + 3 * 9.35 + 3, 65, std::ceil(16.5) + 2, 13}));
    EXPECT_EQ(text(*view, 10)->frame(), (Rect{434.5 + 3 * 9.35 + 3, 88, 19, 13}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bar(*view, i)->frame(), (Rect{kColumnX[i], 95, 0, 5}));
    }
}

TEST_F(StatsViewTest, DemonstrationRecord) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    // No layout follows this call: once the layers exist, a new record must reach texts, frames
    // and bars at once.
    view->setMetrics(demonstrationMetrics());
    EXPECT_EQ(strings(*view),
              (std::vector<std::string>{"27", "63", "61", "%", "%", "%", "29,1 / 48,0 GB", "12",
                                        "340", "MB/s", "KB/s"}));
    EXPECT_DOUBLE_EQ(bar(*view, 0)->frame().width, 0.27 * kColumnWidth);
    EXPECT_DOUBLE_EQ(bar(*view, 1)->frame().width, 0.63 * kColumnWidth);
    // The share is 29.1 of 48 GB, about 0.606. The bar uses that fraction, while the text beside
    // it is rounded to 61.
    EXPECT_NEAR(bar(*view, 2)->frame().width / kColumnWidth, 0.605, 0.001);
    EXPECT_EQ(bar(*view, 2)->frame(), (Rect{287, 95, bar(*view, 2)->frame().width, 5}));
    // Units follow their numbers: 3 points right of the measured width, 3 points lower.
    EXPECT_EQ(text(*view, 9)->frame().x, 434.5 + 2 * 9.35 + 3);
    EXPECT_EQ(text(*view, 10)->frame().x, 434.5 + 3 * 9.35 + 3);
    EXPECT_EQ(text(*view, 10)->frame().y, 88);
}

TEST_F(StatsViewTest, PercentagesAreRoundedAndBarsClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> cpu;
        const char* text;
        double barFraction;
    };
    // Text is clamped and rounded to whole percent with halves going up, so 0.125 gives 12.5 and
    // then "13". The bar is clamped to 0..1 but not rounded: 0.0049 reads "0" and still gets a
    // sliver of about 0.58 points.
    const Case cases[] = {
        {1.5, "100", 1},
        {-0.2, "0", 0},
        {0.125, "13", 0.125},
        {0.005, "1", 0.005},
        {0.0049, "0", 0.0049},
        {1.0, "100", 1},
        {std::nullopt, "\u2013", 0},
        {nan, "0", 1},  // an unreadable load counts as not below 1
    };
    // One view serves all cases, so each record must also overwrite what the last one left behind,
    // including the bar when the value becomes unknown.
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    for (const Case& c : cases) {
        Metrics m;
        m.cpu = c.cpu;
        view->setMetrics(m);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text(*view, 0)->string(), c.text);
        EXPECT_DOUBLE_EQ(bar(*view, 0)->frame().width, kColumnWidth * c.barFraction);
        // "%" stands 2 points right of the measured (unrounded) number.
        EXPECT_DOUBLE_EQ(text(*view, 3)->frame().x,
                         22 + measurer->width(c.text, {25, FontWeight::Semibold, true}) + 2);
    }
}

TEST_F(StatsViewTest, RamWithoutTotalShowsZero) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    Metrics m;
    m.ramUsed = 5ULL << 30;
    // A zero total must not be divided by: the share and the bar stay at 0, while the caption
    // still shows the amount in use.
    m.ramTotal = 0;
    view->setMetrics(m);
    EXPECT_EQ(text(*view, 2)->string(), "0");
    EXPECT_EQ(bar(*view, 2)->frame().width, 0);
    EXPECT_EQ(text(*view, 6)->string(), "5,0 / 0,0 GB");
    m.ramUsed = 0;
    view->setMetrics(m);
    EXPECT_EQ(text(*view, 6)->string(), "0,0 / 0,0 GB");
}

TEST_F(StatsViewTest, RecordBeforeLayersWaitsForFirstLayout) {
    auto view = makeView();
    // With no layers to update yet, the record is kept and applied when the first layout creates
    // them.
    view->setMetrics(demonstrationMetrics());
    EXPECT_TRUE(view->sublayers().empty());
    EXPECT_EQ(view->metrics(), demonstrationMetrics());
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(text(*view, 0)->string(), "27");
}

TEST_F(StatsViewTest, SameRecordTwiceChangesNoTextLayer) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    view->setMetrics(demonstrationMetrics());
    std::vector<std::uint64_t> before;
    for (std::size_t i = 0; i < 11; ++i) {
        before.push_back(text(*view, i)->changeCount());
    }
    const std::uint64_t percentContents = text(*view, 3)->contentsVersion();
    view->setMetrics(demonstrationMetrics());
    // Forces a full pass over the layers, so the check covers the layout path as well as
    // setMetrics. Neither may write a text or frame that is already in place.
    view->setNeedsLayout(true);
    view->layoutSubtreeIfNeeded();
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(text(*view, i)->changeCount(), before[i]) << i;
    }
    Metrics next = demonstrationMetrics();
    next.cpu = 0.07;  // one digit fewer: the number's text and the "%" frame change
    view->setMetrics(next);
    for (std::size_t i = 0; i < 11; ++i) {
        // "27" becomes "7", so layer 0 changes and its "%" moves from 22 + 27.5 + 2 = 51.5 to
        // 37.75. The other nine texts must stay untouched.
        const bool touched = i == 0 || i == 3;
        EXPECT_EQ(text(*view, i)->changeCount() != before[i], touched) << i;
    }
    EXPECT_EQ(text(*view, 3)->contentsVersion(), percentContents);  // moved, same contents
}

TEST_F(StatsViewTest, LineHeightIsMeasuredOncePerPointSize) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    for (double cpu : {0.1, 0.5, 1.0}) {
        Metrics m = demonstrationMetrics();
        m.cpu = cpu;
        view->setMetrics(m);
    }
    // The eleven text layers use five point sizes: 25, 12, 10.5, 17 and 10. Later records must
    // reuse the stored heights instead of measuring again.
    EXPECT_EQ(measurer->metricsCalls, 5);
}

TEST_F(StatsViewTest, NotchHeightMovesEverythingAfterLayoutAndDisplay) {
    auto view = makeView();
    view->layoutSubtreeIfNeeded();
    // Cleared so that a flag left over from creating the view cannot satisfy the needsDisplay
    // check below.
    view->setNeedsDisplay(false);
    view->setMetrics(demonstrationMetrics());
    std::vector<Rect> before;
    for (const auto& layer : view->sublayers()) {
        before.push_back(layer->frame());
    }
    view->setNotchHeight(32);
    // Both flags are needed: layout moves the layers, and display redraws the labels, dividers and
    // tracks that are painted by the view itself.
    EXPECT_TRUE(view->needsLayout());
    EXPECT_TRUE(view->needsDisplay());
    view->layoutSubtreeIfNeeded();
    for (std::size_t i = 0; i < before.size(); ++i) {
        Rect moved = before[i];
        // The notch shrinks from 37 to 32, and since all rows hang from it, each layer rises by 5
        // with its x and size unchanged.
        moved.y -= 5;
        EXPECT_EQ(view->sublayers()[i]->frame(), moved) << i;
    }
}

TEST_F(StatsViewTest, TextLayersFollowTheWindowBackingScale) {
    auto view = makeView();
    view->setWindowBackingScale(1);  // before the layers exist: they are made with it
    view->layoutSubtreeIfNeeded();
    // Each step changes the scale of layers that already exist. An empty value, as for a view
    // without a window, means the fallback of 2.
    for (std::optional<double> scale :
         {std::optional<double>(), std::optional<double>(1.0), std::optional<double>(3.0)}) {
        view->setWindowBackingScale(scale);
        for (std::size_t i = 0; i < 11; ++i) {
            EXPECT_EQ(text(*view, i)->contentsScale(), scale.value_or(2)) << i;
        }
    }
}

TEST(GpuCaption, TheDeviceNameCutToTheColumnOrWhyThereIsNone) {
    // A missing name and an empty one give the same message. Twenty characters still fit whole,
    // while the 26-character name is shortened to 18 plus the ellipsis, with no space left before
    // it.
    const struct {
        std::optional<std::string> name;
        std::string caption;
    } cases[] = {
        {std::nullopt, "keine GPU erkannt"},
        {"", "keine GPU erkannt"},
        {"Intel i915", "Intel i915"},
        {"12345678901234567890", "12345678901234567890"},
        {"NVIDIA GeForce RTX 3060 Ti", "NVIDIA GeForce RTX\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gpuCaption(c.name), c.caption) << c.name.value_or("<none>");
}

}  // namespace
}  // namespace lm
