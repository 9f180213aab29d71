#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panel/HudControl.h"

namespace lm::test {

// A HUD controller that only notes what the shell asks of it, in order.
class FakeHudControl final : public HudControl {
  public:
    void showExpanded() override {
        note("showExpanded");
        if (geometry)
            isExpanded = true;
    }
    void hideExpanded() override {
        note("hideExpanded");
        isExpanded = false;
    }
    void setPinned(bool value) override {
        note(value ? "setPinned(true)" : "setPinned(false)");
        isPinned = value;
        if (value)
            showExpanded();
    }
    void shutdown() override { note("shutdown"); }

    bool expanded() const override { return isExpanded; }
    bool pinned() const override { return isPinned; }
    bool hasGeometry() const override { return geometry; }
    const Metrics& lastMetrics() const override { return last; }
    void setOnMetrics(std::function<void(const Metrics&)> callback) override {
        note(callback ? "setOnMetrics" : "setOnMetrics(empty)");
        onMetrics = std::move(callback);
    }
    void setMenuBarReadoutEnabled(bool enabled) override {
        note(enabled ? "setMenuBarReadoutEnabled(true)" : "setMenuBarReadoutEnabled(false)");
        readout = enabled;
    }

    // Plays a delivered sample.
    void deliver(const Metrics& m) {
        last = m;
        if (onMetrics)
            onMetrics(m);
    }

    // The calls that change the HUD: everything but the launch's wiring of the sample
    // callback and the readout flag.
    std::vector<std::string> callsBeyondSetup() const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("setOnMetrics", 0) != 0 && c.rfind("setMenuBarReadoutEnabled", 0) != 0)
                out.push_back(c);
        return out;
    }

    // Each entry is the call, and the time when a clock is set.
    std::vector<std::string> calls;
    std::function<double()> clock;
    bool isExpanded = false;
    bool isPinned = false;
    bool geometry = true;
    bool readout = false;
    Metrics last;
    std::function<void(const Metrics&)> onMetrics;

  private:
    void note(const std::string& what) {
        calls.push_back(clock ? what + "@" + std::to_string(clock()) : what);
    }
};

}  // namespace lm::test
