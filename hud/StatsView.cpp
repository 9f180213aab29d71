/*
 * Shows a record in four columns, split into two parts that share one geometry. draw() paints the
 * panel, labels, captions, arrows and bar tracks, while layoutLayers() puts the changing numbers
 * and bars into layers above them. Both take positions from columns() and contentTop(), so an
 * offset changed in one may have to change in the other. A record goes from setMetrics() into
 * metrics_, which layoutLayers() reads; that does nothing until layout() has built the layers.
 */
#include "hud/StatsView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "platform/ProcessorCount.h"
#include "sampling/Fmt.h"
#include "sampling/NumberText.h"

namespace lm {

namespace {

// Indexed like columns(), so both must keep the same order.
constexpr std::array<const char*, 4> kColumnLabels{"CPU", "GPU", "RAM", "NETZWERK"};

// Whole percent of a load fraction, capped at 100; negative or unreadable loads show 0.
std::string percentText(double f) {
    // NaN fails every comparison, so the negated test catches it along with negative loads before
    // the rounding to an integer.
    if (!(f >= 0)) {
        return "0";
    }
    return std::to_string(text::roundHalfAway(std::min(f, 1.0) * 100));
}

// Divides by 2^30, so 51539607552 bytes are exactly 48 of the units that the caption calls GB.
std::string gigabytes(std::uint64_t bytes) {
    return text::fixedComma(static_cast<double>(bytes) / 1073741824.0, 1);
}

}  // namespace

StatsView::StatsView(Size size, std::shared_ptr<LayerFactory> layerFactory,
                     std::shared_ptr<TextMeasurer> measurer)
    : View(size),
      layerFactory_(std::move(layerFactory)),
      measurer_(std::move(measurer)),
      coreCount_(processorCount()) {
    // The backing store keeps the static content until setNeedsDisplay asks for a new one.
    setWantsLayer(true);
}

void StatsView::setMetrics(const Metrics& metrics) {
    metrics_ = metrics;
    // Layers never animate, so the update shows at once without any transaction around it.
    layoutLayers();
}

void StatsView::setNotchHeight(double height) {
    notchHeight_ = height;
    setNeedsLayout(true);
    setNeedsDisplay(true);
}

// Takes off 22 points at each side and three gaps of 14, then splits the rest evenly. A width of
// 560 leaves 474, so each column is 118.5 wide and they start at 22, 154.5, 287 and 419.5; the
// last ends at 538, 22 short of the edge.
std::array<StatsView::Column, 4> StatsView::columns() const {
    const double w = (bounds().width - 44 - 42) * 0.25;
    std::array<Column, 4> result;
    for (int i = 0; i < 4; ++i) {
        result[i] = {22 + i * (w + 14), w};
    }
    return result;
}

TextAttributes StatsView::attributes(const FontDesc& font, const Color& color, double tracking) {
    TextAttributes a{font, color, std::nullopt};
    if (tracking != 0) {
        a.kern = tracking;
    }
    return a;
}

double StatsView::backingScale() const {
    return windowBackingScale().value_or(2);
}

// ---- Layers ----

void StatsView::layout() {
    View::layout();
    buildLayersIfNeeded();
    layoutLayers();
}

std::shared_ptr<TextLayer> StatsView::makeTextLayer(const FontDesc& font, const Color& color) {
    std::shared_ptr<TextLayer> layer = layerFactory_->makeTextLayer();
    layer->setFont(font);
    layer->setForegroundColor(color);
    layer->setContentsScale(backingScale());
    // No action table is needed: layers show every change at once and never animate.
    return layer;
}

void StatsView::buildLayersIfNeeded() {
    // Without a backing layer the flag stays false, so a later layout pass tries again.
    if (didBuildLayers_ || !wantsLayer()) {
        return;
    }
    didBuildLayers_ = true;
    for (int i = 0; i < 3; ++i) {
        valueLayers_.push_back(makeTextLayer(valueFont_, valueColor_));
        percentLayers_.push_back(makeTextLayer(unitFont_, labelColor_));
    }
    ramCaption_ = makeTextLayer(captionFont_, captionColor_);
    for (int r = 0; r < 2; ++r) {
        netValueLayers_.push_back(makeTextLayer(netValueFont_, valueColor_));
        netUnitLayers_.push_back(makeTextLayer(netUnitFont_, captionColor_));
    }
    for (const auto& l : valueLayers_) {
        addSublayer(l);
    }
    for (const auto& l : percentLayers_) {
        addSublayer(l);
    }
    addSublayer(ramCaption_);
    for (const auto& l : netValueLayers_) {
        addSublayer(l);
    }
    for (const auto& l : netUnitLayers_) {
        addSublayer(l);
    }
    // The order sets the index: layoutLayers() expects CPU, GPU and RAM at 0, 1 and 2. The radius
    // of 2.5 is half the bar height of 5, which gives round ends.
    for (const Color& color : {cpuColor_, gpuColor_, ramColor_}) {
        std::shared_ptr<PlainLayer> bar = layerFactory_->makePlainLayer();
        bar->setBackgroundColor(color);
        bar->setCornerRadius(2.5);
        addSublayer(bar);
        barLayers_.push_back(std::move(bar));
    }
}

double StatsView::lineHeight(const FontDesc& font) {
    // The cache key is the point size alone. That works while the fonts given to place() all
    // differ in size; a second font of the same size would get the first one's height.
    auto found = lineHeightCache_.find(font.pointSize);
    if (found != lineHeightCache_.end()) {
        return found->second;
    }
    const FontMetrics m = measurer_->metrics(font);
    // The descender is subtracted, so it is expected to be negative: 23.8 - (-6.1) + 0 = 29.9,
    // rounded up to 30.
    const double height = std::ceil(m.ascender - m.descender + m.leading);
    lineHeightCache_.emplace(font.pointSize, height);
    return height;
}

// Touches the layer only where text or frame differ, so an unchanged value causes no update. The
// frame is the measured width rounded up plus 2 spare points: 41.3 becomes 44.
void StatsView::place(TextLayer& layer, const std::string& text, Point at, const FontDesc& font) {
    if (layer.string() != text) {
        layer.setString(text);
    }
    const double width = std::ceil(measurer_->width(text, font)) + 2;
    const Rect frame{at.x, at.y, width, lineHeight(font)};
    if (!(layer.frame() == frame)) {
        layer.setFrame(frame);
    }
}

void StatsView::layoutLayers() {
    if (!didBuildLayers_) {
        return;
    }
    const std::array<Column, 4> cols = columns();
    const double t = contentTop();

    for (int i = 0; i < 3; ++i) {
        std::optional<double> f;
        if (i == 0) {
            f = metrics_.cpu;
        } else if (i == 1) {
            f = metrics_.gpu;
        } else {
            // A total of zero would divide by zero, so it counts as no load. The casts matter too,
            // since integer division would give 0 for any partial use: 31200000000 of 51539607552
            // is 0.605, shown as 61.
            f = metrics_.ramTotal == 0 ? 0.0
                                       : static_cast<double>(metrics_.ramUsed) /
                                             static_cast<double>(metrics_.ramTotal);
        }
        // A missing reading shows a dash, which keeps it apart from a real 0; its bar is empty.
        const std::string number = f ? percentText(*f) : "\u2013";
        place(*valueLayers_[i], number, {cols[i].x, t + 15}, valueFont_);
        // The percent sign follows the number's measured width, so it moves when the number goes
        // from one digit to two.
        const double tw = measurer_->width(number, valueFont_);
        place(*percentLayers_[i], "%", {cols[i].x + tw + 2, t + 26}, unitFont_);

        double b = f.value_or(0);
        // Limits the bar to its track: 1.2 fills it and -0.1 leaves it empty.
        if (!(b < 1)) {
            b = 1;
        } else if (b < 0) {
            b = 0;
        }
        barLayers_[i]->setFrame({cols[i].x, t + 50, cols[i].w * b, 5});
    }

    if (ramCaption_) {
        place(*ramCaption_,
              gigabytes(metrics_.ramUsed) + " / " + gigabytes(metrics_.ramTotal) + " GB",
              {cols[2].x, t + 60}, captionFont_);
    }

    const double rates[2] = {metrics_.down, metrics_.up};
    for (int r = 0; r < 2; ++r) {
        const Fmt::RateText rate = Fmt::rate(rates[r]);
        // The rows are 23 points apart, like the arrows that draw() paints in the 15 points left
        // free at the column's start.
        const double y = t + 17 + 23 * r;
        place(*netValueLayers_[r], rate.value, {cols[3].x + 15, y}, netValueFont_);
        const double vw = measurer_->width(rate.value, netValueFont_);
        place(*netUnitLayers_[r], rate.unit, {cols[3].x + 15 + vw + 3, y + 3}, netUnitFont_);
    }
}

void StatsView::viewDidChangeBackingProperties() {
    View::viewDidChangeBackingProperties();
    const double scale = backingScale();
    // Every group of text layers has to be listed here, or its text keeps the old scale. Before
    // the layers are built the groups are empty, and makeTextLayer() reads the scale itself later.
    for (const auto* group : {&valueLayers_, &percentLayers_, &netValueLayers_, &netUnitLayers_}) {
        for (const auto& layer : *group) {
            layer->setContentsScale(scale);
        }
    }
    if (ramCaption_) {
        ramCaption_->setContentsScale(scale);
    }
}

// ---- Static content ----

void StatsView::draw(Canvas* context) {
    if (context == nullptr) {
        return;
    }
    const double W = bounds().width;
    const double H = bounds().height;
    const std::array<Column, 4> cols = columns();
    const double t = contentTop();

    // Painted first, so the panel covers it except outside the rounded corners.
    if (showsBackdrop_) {
        context->fillRect(bounds(), Color::white(0.16, 1));
    }

    // Half the height limits the radius on a low view: 129 high gives 24, 30 high gives 15.
    const double r = std::min(H * 0.5, 24.0);
    Path panel;
    panel.moveTo({0, 0});
    panel.lineTo({W, 0});
    panel.lineTo({W, H - r});
    // With y growing downwards, 0 degrees points right and 90 points down, so this arc runs from
    // the right edge to the bottom edge and the next one from the bottom to the left.
    panel.appendArc({W - r, H - r}, r, 0, 90);
    panel.lineTo({r, H});
    panel.appendArc({r, H - r}, r, 90, 180);
    panel.close();
    context->fillPath(panel, Color::black());

    Path bottom;
    // Half a point up, the 1 point stroke lies wholly inside the bounds.
    bottom.moveTo({0, H - 0.5});
    bottom.lineTo({W, H - 0.5});
    context->strokePath(bottom, separator_, 1);
    for (int i = 1; i < 4; ++i) {
        Path divider;
        // Seven points left of a column is the middle of the 14 point gap: 154.5 - 7 = 147.5.
        divider.moveTo({cols[i].x - 7, t + 2});
        divider.lineTo({cols[i].x - 7, t + 68});
        context->strokePath(divider, separator_, 1);
    }

    for (int i = 0; i < 4; ++i) {
        context->drawText(kColumnLabels[i], {cols[i].x, t},
                          attributes(labelFont_, labelColor_, 0.8));
    }
    const TextAttributes caption = attributes(captionFont_, captionColor_, 0);
    context->drawText(std::to_string(coreCount_) + " Kerne", {cols[0].x, t + 60}, caption);
    context->drawText(chipName_, {cols[1].x, t + 60}, caption);

    for (int i = 0; i < 3; ++i) {
        // Same origin and height as the bar layers, at full column width, so the bar above covers
        // the loaded part.
        context->fillRoundedRect({cols[i].x, t + 50, cols[i].w, 5}, 2.5, 2.5, barTrack_);
    }

    context->drawText("\u2193", {cols[3].x, t + 16}, attributes(arrowFont_, downColor_, 0));
    context->drawText("\u2191", {cols[3].x, t + 39}, attributes(arrowFont_, upColor_, 0));
}

std::string gpuCaption(const std::optional<std::string>& deviceName) {
    // About 20 characters of the 10.5 pt caption fit the 118 pt column.
    constexpr std::size_t kFits = 20;
    if (!deviceName || deviceName->empty())
        return "keine GPU erkannt";
    if (text::utf16Length(*deviceName) <= kFits)
        return *deviceName;
    // One of the 20 units is kept for the ellipsis.
    std::string cut = text::fitUtf16(*deviceName, kFits - 1);
    // Drops spaces at the cut, so the ellipsis follows a letter directly. If only spaces are left,
    // npos + 1 wraps to 0 and the whole text is erased.
    cut.erase(cut.find_last_not_of(' ') + 1);
    return cut + "\u2026";
}

}  // namespace lm
