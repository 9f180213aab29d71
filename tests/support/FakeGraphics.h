#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Drawing.h"
#include "platform/Layers.h"

namespace lm::test {

// Widths that are easy to work out by hand: 0.55 of the point size per character (one per
// UTF-8 lead byte), plus 0.3 for a "1" in a proportional font so that monospaced digits
// make a difference. Line height of size s: ascender 0.97 s, descender -0.24 s, leading 0.
class FakeTextMeasurer : public TextMeasurer {
  public:
    double width(const std::string& text, const FontDesc& font) const override {
        double w = 0;
        for (unsigned char c : text) {
            if ((c & 0xC0) != 0x80) {
                w += 0.55 * font.pointSize;
            }
            if (c == '1' && !font.monospacedDigits) {
                w -= 0.3;
            }
        }
        return w;
    }
    FontMetrics metrics(const FontDesc& font) const override {
        ++metricsCalls;
        return {0.97 * font.pointSize, -0.24 * font.pointSize, 0};
    }
    mutable int metricsCalls = 0;
};

// Hands out plain layers and remembers them.
class FakeLayerFactory : public LayerFactory {
  public:
    std::shared_ptr<TextLayer> makeTextLayer() override {
        auto layer = std::make_shared<TextLayer>();
        textLayers.push_back(layer);
        return layer;
    }
    std::shared_ptr<PlainLayer> makePlainLayer() override {
        auto layer = std::make_shared<PlainLayer>();
        plainLayers.push_back(layer);
        return layer;
    }
    std::vector<std::shared_ptr<TextLayer>> textLayers;
    std::vector<std::shared_ptr<PlainLayer>> plainLayers;
};

}  // namespace lm::test
