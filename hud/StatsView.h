#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Drawing.h"
#include "platform/Geometry.h"
#include "platform/Layers.h"
#include "platform/View.h"
#include "sampling/Metrics.h"

namespace lm {

// The heads-up display: four columns (CPU, GPU, RAM, network) on a black panel with rounded
// bottom corners. What never changes is drawn by draw() into the view's cached backing store;
// the values live in text and bar layers above it that an update only retouches where they
// differ, so a new sample never redraws the static content.
class StatsView : public View {
  public:
    // Left edge and width of one column, in points.
    struct Column {
        double x = 0;
        double w = 0;
    };

    // Draws through the given layer factory and text measurer: the program passes this
    // machine's, tests pass fakes.
    StatsView(Size size, std::shared_ptr<LayerFactory> layerFactory,
              std::shared_ptr<TextMeasurer> measurer);

    // The record shown. Assigning updates the layers at once (nothing before they exist; the
    // first layout pass then shows it).
    const Metrics& metrics() const { return metrics_; }
    void setMetrics(const Metrics& metrics);

    // Height of the notch the panel hangs from; the content starts 8 points below it.
    // Assigning asks for layout and display.
    double notchHeight() const { return notchHeight_; }
    void setNotchHeight(double height);

    // Fill the whole bounds with opaque dark grey behind the panel (for snapshots).
    bool showsBackdrop() const { return showsBackdrop_; }
    void setShowsBackdrop(bool value) { showsBackdrop_ = value; }

    // Caption of the GPU column; "Apple Silicon" unless changed (gpuCaption() makes one).
    const std::string& chipName() const { return chipName_; }
    void setChipName(const std::string& name) { chipName_ = name; }

    // Caption number of the CPU column; the processor count at construction unless changed.
    std::int64_t coreCount() const { return coreCount_; }
    void setCoreCount(std::int64_t count) { coreCount_ = count; }

    // The four columns for the current bounds width, in the order CPU, GPU, RAM, network.
    std::array<Column, 4> columns() const;

    // Attribute set for strings drawn into the static content; kerning only when tracking != 0.
    static TextAttributes attributes(const FontDesc& font, const Color& color, double tracking);

    // View overrides.
    // Builds the layers on the first pass that finds the backing layer, then places them.
    void layout() override;
    // Draws the whole static content; does nothing without a context.
    void draw(Canvas* context) override;
    // Gives every text layer the window's backing scale (2 outside a window).
    void viewDidChangeBackingProperties() override;

  private:
    void buildLayersIfNeeded();
    std::shared_ptr<TextLayer> makeTextLayer(const FontDesc& font, const Color& color);
    void place(TextLayer& layer, const std::string& text, Point at, const FontDesc& font);
    void layoutLayers();
    double contentTop() const { return notchHeight_ + 8; }
    double backingScale() const;
    double lineHeight(const FontDesc& font);

    std::shared_ptr<LayerFactory> layerFactory_;
    std::shared_ptr<TextMeasurer> measurer_;

    Metrics metrics_;
    double notchHeight_ = 37;
    bool showsBackdrop_ = false;
    std::string chipName_ = "Apple Silicon";
    std::int64_t coreCount_;

    const FontDesc labelFont_{10, FontWeight::Semibold, false};
    const FontDesc valueFont_{25, FontWeight::Semibold, true};
    const FontDesc unitFont_{12, FontWeight::Medium, true};
    const FontDesc captionFont_{10.5, FontWeight::Regular, false};
    const FontDesc netValueFont_{17, FontWeight::Semibold, true};
    const FontDesc netUnitFont_{10, FontWeight::Regular, false};
    const FontDesc arrowFont_{16, FontWeight::Semibold, false};

    const Color labelColor_ = Color::white(1.0, 0.42);
    const Color valueColor_ = Color::white(1.0, 0.95);
    const Color captionColor_ = Color::white(1.0, 0.36);
    const Color barTrack_ = Color::white(1.0, 0.13);
    const Color separator_ = Color::white(1.0, 0.07);
    const Color cpuColor_ = Color::sRGB(0.36, 0.67, 1.0, 1);
    const Color gpuColor_ = Color::sRGB(0.78, 0.51, 1.0, 1);
    const Color ramColor_ = Color::sRGB(0.34, 0.87, 0.6, 1);
    const Color downColor_ = Color::sRGB(0.36, 0.86, 0.95, 1);
    const Color upColor_ = Color::sRGB(1.0, 0.63, 0.32, 1);

    std::vector<std::shared_ptr<TextLayer>> valueLayers_;
    std::vector<std::shared_ptr<TextLayer>> percentLayers_;
    std::shared_ptr<TextLayer> ramCaption_;
    std::vector<std::shared_ptr<TextLayer>> netValueLayers_;
    std::vector<std::shared_ptr<TextLayer>> netUnitLayers_;
    std::vector<std::shared_ptr<PlainLayer>> barLayers_;
    bool didBuildLayers_ = false;
    std::map<double, double> lineHeightCache_;
};

// The GPU column's caption for a graphics device name: the name, cut to what the column
// holds at the caption's size; "keine GPU erkannt" without a device.
std::string gpuCaption(const std::optional<std::string>& deviceName);

}  // namespace lm
