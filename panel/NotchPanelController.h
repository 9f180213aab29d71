#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "hud/StatsView.h"
#include "panel/HudControl.h"
#include "panel/MetricsSource.h"
#include "panel/NotchGeometry.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PanelWindow.h"
#include "platform/Screens.h"

namespace lm {

struct HudParts {
    std::unique_ptr<StatsView> view;
    std::unique_ptr<PanelWindow> panel;  // must go before the view
};

// Everything the controller reaches outside itself. The references must outlive it.
struct PanelServices {
    ScreenList& screens;
    PointerLocation& pointer;
    MainQueue& mainQueue;
    QueueFactory& queues;
    // The documented debug lines, and the warning about a notch that does not fit.
    Log& log;
    std::function<std::unique_ptr<MetricsSource>()> makeSampler;
    // Makes the view of the given size, then the hidden panel that hosts it: the panel
    // shows the view hanging from its top edge, applies its opacity and tells its pointer
    // handler about the pointer.
    std::function<HudParts(Size viewSize)> makeHud;
};

// The one object behind the HUD: owns the panel, the view, the sampler and the sampler's
// queue; keeps the collapsed/expanded/pinned state, hears the pointer from the panel and
// decides when values are read. Main thread only, except the sampler work it puts on its
// own queue.
//
// Always owned by a shared_ptr (see create): every deferred action holds it weakly.
class NotchPanelController final : public HudControl,
                                   private PanelPointerHandler,
                                   public std::enable_shared_from_this<NotchPanelController> {
  public:
    static std::shared_ptr<NotchPanelController> create(PanelServices services);
    struct Token;  // only create() can make one
    NotchPanelController(Token, PanelServices services);
    ~NotchPanelController() override;

    NotchPanelController(const NotchPanelController&) = delete;
    NotchPanelController& operator=(const NotchPanelController&) = delete;

    void showExpanded() override;
    void hideExpanded() override;
    void setPinned(bool value) override;
    void shutdown() override;
    void refreshGeometry();

    bool expanded() const override { return expanded_; }
    bool pinned() const override { return pinned_; }
    bool hasGeometry() const override { return geometry_.has_value(); }
    const std::optional<NotchGeometry>& geometry() const { return geometry_; }
    const Metrics& lastMetrics() const override { return lastMetrics_; }
    void setOnMetrics(std::function<void(const Metrics&)> callback) override;
    void setMenuBarReadoutEnabled(bool enabled) override;

  private:
    friend class SamplerHandOff;
    void finishConstruction();

    // What the panel says about the pointer.
    void pointerInside(bool inside) override;
    void pressed() override;
    void scheduleCollapse(double after);
    void dropGeometry();
    void screensChanged();

    void updateSampling();
    void startSampling();
    void stopSampling();
    void sampleNow();
    void deliver(const Metrics& metrics);

    void scheduleMouseProbe();
    void mouseProbe();
    void panelReport();

    PanelServices services_;

    // Declaration order matters for destruction: the timer goes before the queue it fires
    // on, and the queue (whose worker may still be sampling) before the sampler. The panel,
    // which refers to the view, is released first by the destructor.
    std::unique_ptr<PanelWindow> panel_;
    std::unique_ptr<StatsView> view_;
    std::unique_ptr<MetricsSource> sampler_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<TimerSource> timer_;
    WorkItemPtr warmup_;
    WorkItemPtr collapseWork_;
    bool expanded_ = false;
    bool pinned_ = false;
    std::optional<NotchGeometry> geometry_;
    // The lines already said about a notch that does not fit its screen.
    std::set<std::string> toldUnfit_;
    Metrics lastMetrics_;
    std::function<void(const Metrics&)> onMetrics_;
    bool menuBarReadoutEnabled_ = false;
};

}  // namespace lm
