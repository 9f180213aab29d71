#include "panel/NotchPanelController.h"

#include <utility>

namespace lm {
namespace {

constexpr Size kInitialViewSize{kHudWidth, 200};
constexpr double kCollapseDelay = 0.22;
constexpr double kExpandDuration = 0.2;
constexpr double kCollapseDuration = 0.16;
constexpr double kDebugInterval = 1.0;

}  // namespace

struct NotchPanelController::Token {};

std::shared_ptr<NotchPanelController> NotchPanelController::create(PanelServices services) {
    auto controller = std::make_shared<NotchPanelController>(Token{}, std::move(services));
    // The rest needs weak references to the finished object, which a constructor cannot give.
    controller->finishConstruction();
    return controller;
}

NotchPanelController::NotchPanelController(Token, PanelServices services)
    : services_(std::move(services)) {
    sampler_ = services_.makeSampler();
    queue_ = services_.queues.makeSerialQueue("ledgemeter.sampler");

    HudParts hud = services_.makeHud(kInitialViewSize);
    view_ = std::move(hud.view);
    panel_ = std::move(hud.panel);
    view_->setAlphaValue(0);
    // The panel is released first of all (see the destructor), so it never calls a
    // controller that is gone.
    panel_->setPointerHandler(this);
}

void NotchPanelController::finishConstruction() {
    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    if (services_.log.tracing())
        scheduleMouseProbe();
    services_.screens.setScreensChangedHandler([weak] {
        if (auto self = weak.lock())
            self->screensChanged();
    });
    refreshGeometry();
}

NotchPanelController::~NotchPanelController() {
    services_.screens.setScreensChangedHandler({});
    stopSampling();
    if (collapseWork_)
        collapseWork_->cancel();
    // The window draws the view and reports to this controller, so it goes first.
    panel_.reset();
}

// ---- geometry --------------------------------------------------------------------------

void NotchPanelController::refreshGeometry() {
    std::string unfit;
    const std::optional<NotchChoice> choice = findNotch(services_.screens.screens(), &unfit);
    if (!choice) {
        // Screens change often (a monitor plugged, a mode switched): each reason is said once.
        if (!unfit.empty() && toldUnfit_.insert(unfit).second)
            services_.log.warning(unfit);
        dropGeometry();
        return;
    }
    geometry_ = choice->geometry;
    if (services_.log.tracing())
        services_.log.trace(notchDebugLine(*choice));

    const NotchGeometry& g = *geometry_;
    view_->setNotchHeight(g.notchHeight);
    view_->setSize(Size{kHudWidth, g.expanded.height});
    // The collapsed panel shows nothing of the view. A notch screen lost while the HUD was
    // open leaves the view opaque, and it would come back as a black box over the notch.
    if (!expanded_)
        view_->setAlphaValue(0);
    panel_->setFrame(expanded_ ? g.expanded : g.collapsed, true);
    if (!panel_->isVisible())
        panel_->orderFrontRegardless();
}

void NotchPanelController::dropGeometry() {
    geometry_.reset();
    expanded_ = false;
    pinned_ = false;
    panel_->orderOut();
    updateSampling();
}

void NotchPanelController::screensChanged() {
    refreshGeometry();
}

// ---- expand, collapse, pin, hover ------------------------------------------------------

// Entering the panel, or pressing on it, opens the HUD at once and calls off a pending
// collapse; leaving it collapses the HUD after a short delay unless it is pinned.
void NotchPanelController::pointerInside(bool inside) {
    if (inside) {
        if (collapseWork_) {
            collapseWork_->cancel();
            collapseWork_.reset();
        }
        showExpanded();
    } else if (!pinned_) {
        scheduleCollapse(kCollapseDelay);
    }
}

// A press counts as the pointer being there: after a collapse it opens the HUD again.
void NotchPanelController::pressed() {
    pointerInside(true);
}

void NotchPanelController::scheduleCollapse(double after) {
    if (collapseWork_)
        collapseWork_->cancel();
    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    collapseWork_ = std::make_shared<WorkItem>([weak] {
        auto self = weak.lock();
        if (!self || self->pinned_)
            return;
        self->hideExpanded();
    });
    services_.mainQueue.asyncAfter(after, collapseWork_);
}

void NotchPanelController::showExpanded() {
    if (!geometry_ || expanded_)
        return;
    expanded_ = true;
    view_->setAlphaValue(0);
    panel_->setFrame(geometry_->collapsed, false);
    panel_->orderFrontRegardless();
    updateSampling();
    panel_->animate(geometry_->expanded, 1.0, kExpandDuration, TimingCurve::EaseOut, {});

    if (services_.log.tracing()) {
        std::weak_ptr<NotchPanelController> weak = weak_from_this();
        services_.mainQueue.asyncAfter(kDebugInterval, [weak] {
            if (auto self = weak.lock())
                self->panelReport();
        });
    }
}

void NotchPanelController::hideExpanded() {
    if (!geometry_ || !expanded_)
        return;
    expanded_ = false;
    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    panel_->animate(geometry_->collapsed, 0.0, kCollapseDuration, TimingCurve::EaseIn, [weak] {
        auto self = weak.lock();
        // Expanded again meanwhile: that expansion owns the sampling decision.
        if (self && !self->expanded_)
            self->updateSampling();
    });
}

void NotchPanelController::setPinned(bool value) {
    pinned_ = value;
    if (value) {
        showExpanded();
        return;
    }
    if (collapseWork_) {
        collapseWork_->cancel();
        collapseWork_.reset();
    }
    // With the pointer still on the panel the HUD stays until the pointer leaves it.
    if (!panel_->frame().contains(services_.pointer.mouseLocation()))
        hideExpanded();
}

void NotchPanelController::shutdown() {
    stopSampling();
    panel_->orderOut();
}

void NotchPanelController::setOnMetrics(std::function<void(const Metrics&)> callback) {
    onMetrics_ = std::move(callback);
}

void NotchPanelController::setMenuBarReadoutEnabled(bool enabled) {
    menuBarReadoutEnabled_ = enabled;
    updateSampling();
}

// ---- diagnostics -----------------------------------------------------------------------

// A repeating one-second tick, made of one-shot main-queue items that re-arm themselves
// while the controller lives.
void NotchPanelController::scheduleMouseProbe() {
    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    services_.mainQueue.asyncAfter(kDebugInterval, [weak] {
        if (auto self = weak.lock()) {
            self->mouseProbe();
            self->scheduleMouseProbe();
        }
    });
}

void NotchPanelController::mouseProbe() {
    if (!geometry_)
        return;
    const Point m = services_.pointer.mouseLocation();
    const bool inCollapsed = geometry_->collapsed.contains(m);
    services_.log.trace("mouse=" + pointText(m) +
                             " inCollapsed=" + (inCollapsed ? "true" : "false") +
                             " expanded=" + (expanded_ ? "true" : "false") + "\n");
}

void NotchPanelController::panelReport() {
    // The line gives the view's place in the panel with y up from the panel's lower edge,
    // and the panel's content area in its own space.
    const Rect frame = panel_->frame();
    const Rect shown = topCentred(view_->size(), frame.size());
    const Rect fromBelow{shown.x, frame.height - shown.maxY(), shown.width, shown.height};
    services_.log.trace("panel=" + rectText(frame) + " view=" + rectText(fromBelow) +
                        " bounds=" + rectText(view_->bounds()) + " window=Optional(" +
                        rectText(Rect{0, 0, frame.width, frame.height}) + ")\n");
}

}  // namespace lm
