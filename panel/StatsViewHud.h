#pragma once

#include <memory>

#include "hud/StatsView.h"
#include "panel/HudView.h"

namespace lm {

// The real HUD view behind the controller's view interface.
class StatsViewHud final : public HudView {
  public:
    explicit StatsViewHud(const Rect& frame) : view_(frame) {}

    StatsView& statsView() { return view_; }

    Rect frame() const override { return view_.frame(); }
    void setFrame(const Rect& frame) override { view_.setFrame(frame); }
    Rect bounds() const override { return view_.bounds(); }
    void setAlphaValue(double alpha) override { view_.setAlphaValue(alpha); }
    void setNotchHeight(double points) override { view_.setNotchHeight(points); }
    void setMetrics(const Metrics& metrics) override { view_.setMetrics(metrics); }
    void setOnHoverChange(std::function<void(bool)> handler) override {
        view_.setOnHoverChange(std::move(handler));
    }

  private:
    StatsView view_;
};

}  // namespace lm
