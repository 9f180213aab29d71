#include "support/PanelFixture.h"

namespace lm::test {

ScreenInfo notchScreen() {
    ScreenInfo s;
    s.frame = {0, 0, 960, 600};
    s.visibleFrame = {0, 0, 960, 568};
    s.safeAreaTopInset = 32;
    s.auxiliaryTopLeftArea = Rect{0, 568, 400, 32};
    s.auxiliaryTopRightArea = Rect{560, 568, 400, 32};
    return s;
}

ScreenInfo plainScreen() {
    ScreenInfo s;
    s.frame = {960, 0, 1920, 1080};
    s.visibleFrame = s.frame;
    return s;
}

void PanelFixture::make() {
    PanelServices services{
        screens,
        pointer,
        dispatch.mainQueue(),
        dispatch.queueFactory(),
        log,
        [this] { return std::make_unique<FakeMetricsSource>(samplerLog, dispatch); },
        [this](Size viewSize) {
            auto v = std::make_unique<StatsView>(viewSize, std::make_shared<FakeLayerFactory>(),
                                                 std::make_shared<FakeTextMeasurer>());
            auto p =
                std::make_unique<FakePanelWindow>(Rect{0, 0, viewSize.width, viewSize.height}, *v);
            p->clock = [this] { return dispatch.now(); };
            view = v.get();
            panel = p.get();
            return HudParts{std::move(v), std::move(p)};
        },
    };
    controller = NotchPanelController::create(std::move(services));
    controller->setOnMetrics([this](const Metrics& m) {
        delivered.push_back(m);
        deliveredOn.push_back(dispatch.currentQueue());
    });
}

}  // namespace lm::test
