#pragma once

#include <functional>

#include "sampling/Metrics.h"

namespace lm {

// What the application shell may do with the HUD. NotchPanelController is the real one;
// tests of the shell use a fake.
class HudControl {
  public:
    virtual ~HudControl() = default;

    virtual void showExpanded() = 0;
    virtual void hideExpanded() = 0;
    virtual void setPinned(bool value) = 0;
    virtual void shutdown() = 0;

    virtual bool expanded() const = 0;
    virtual bool pinned() const = 0;
    virtual bool hasGeometry() const = 0;
    virtual const Metrics& lastMetrics() const = 0;

    // Called on the main thread with every delivered sample.
    virtual void setOnMetrics(std::function<void(const Metrics&)> callback) = 0;
    // Stores the flag and applies the sampling rule at once.
    virtual void setMenuBarReadoutEnabled(bool enabled) = 0;
};

}  // namespace lm
