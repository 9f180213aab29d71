#include "panel/NotchPanelController.h"

#include <utility>

namespace lm {
namespace {

constexpr Rect kInitialViewFrame{0, 0, kHudWidth, 200};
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
    container_ = std::make_unique<TopAnchoredContainer>();
    sampler_ = services_.makeSampler();
    queue_ = services_.queues.makeSerialQueue("ledgemeter.sampler");

    HudParts hud = services_.makeHud(kInitialViewFrame);
    view_ = std::move(hud.view);
    panel_ = std::move(hud.panel);
    container_->setFrame(Rect{0, 0, panel_->frame().width, panel_->frame().height});
    panel_->setContentResizedHandler([this](Size) { contentResized(); });
    container_->addSubview(*view_);
    view_->setFrame(kInitialViewFrame);
    view_->setAlphaValue(0);
}

void NotchPanelController::finishConstruction() {
    std::weak_ptr<NotchPanelController> weak = weak_from_this();
    view_->setOnHoverChange([weak](bool inside) {
        if (auto self = weak.lock())
            self->hoverChanged(inside);
    });
    if (debugEnabled())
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
    // The window draws the view and reports into it, so it goes first.
    panel_.reset();
}

// The panel tells the content about every size change; the container follows the panel.
void NotchPanelController::contentResized() {
    if (!panel_)
        return;
    const Rect f = panel_->frame();
    container_->setFrame(Rect{0, 0, f.width, f.height});
}

// ---- geometry --------------------------------------------------------------------------

void NotchPanelController::refreshGeometry() {
    std::string unfit;
    const std::optional<NotchChoice> choice = findNotch(services_.screens.screens(), &unfit);
    if (!choice) {
        // Screens change often (a monitor plugged, a mode switched): each reason is said once.
        if (!unfit.empty() && toldUnfit_.insert(unfit).second)
            services_.debugOut.write(unfit);
        dropGeometry();
        return;
    }
    geometry_ = choice->geometry;
    if (debugEnabled())
        services_.debugOut.write(notchDebugLine(*choice));

    const NotchGeometry& g = *geometry_;
    view_->setNotchHeight(g.notchHeight);
    view_->setFrame(Rect{0, 0, kHudWidth, g.expanded.height});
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

void NotchPanelController::hoverChanged(bool inside) {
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

    if (debugEnabled()) {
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

bool NotchPanelController::debugEnabled() const {
    const std::optional<std::string> v = services_.environment.get("LEDGEMETER_DEBUG");
    return v && *v == "1";
}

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
    services_.debugOut.write("mouse=" + pointText(m) +
                             " inCollapsed=" + (inCollapsed ? "true" : "false") +
                             " expanded=" + (expanded_ ? "true" : "false") + "\n");
}

void NotchPanelController::panelReport() {
    // The container is always the panel's content view, so the optional is never nil here.
    services_.debugOut.write("panel=" + rectText(panel_->frame()) + " view=" +
                             rectText(view_->frame()) + " bounds=" + rectText(view_->bounds()) +
                             " window=Optional(" + rectText(container_->frame()) + ")\n");
}

}  // namespace lm
