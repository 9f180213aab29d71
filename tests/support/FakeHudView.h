#pragma once

#include <functional>
#include <optional>

#include "panel/HudView.h"

namespace lm::test {

// Records what the controller does to the HUD view; hover() plays the pointer.
class FakeHudView final : public HudView {
  public:
    explicit FakeHudView(const Rect& frame) : frame_(frame) {}

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override { frame_ = frame; }
    Rect bounds() const override { return {0, 0, frame_.width, frame_.height}; }
    void setAlphaValue(double alpha) override { alpha_ = alpha; }
    void setNotchHeight(double points) override { notchHeight_ = points; }
    void setMetrics(const Metrics& metrics) override {
        metrics_ = metrics;
        ++metricsAssignments_;
    }
    void setOnHoverChange(std::function<void(bool)> handler) override {
        onHover_ = std::move(handler);
    }

    void hover(bool inside) {
        if (onHover_)
            onHover_(inside);
    }
    double alpha() const { return alpha_; }
    double notchHeight() const { return notchHeight_; }
    const std::optional<Metrics>& metrics() const { return metrics_; }
    int metricsAssignments() const { return metricsAssignments_; }

  private:
    Rect frame_;
    double alpha_ = 1;
    double notchHeight_ = 37;
    std::optional<Metrics> metrics_;
    int metricsAssignments_ = 0;
    std::function<void(bool)> onHover_;
};

}  // namespace lm::test
