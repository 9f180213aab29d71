#include "app/AppDelegate.h"

#include <utility>

namespace lm {
namespace {

constexpr const char* kReadoutKey = "menuBarReadout";
constexpr double kFakeHoverShow = 1.0;
constexpr double kFakeHoverHide = 4.0;

}  // namespace

AppDelegate::AppDelegate(AppServices services) : services_(std::move(services)) {}

AppDelegate::~AppDelegate() = default;

// Exactly "1": "true", "01", " 1" and an empty value do not switch anything on.
bool AppDelegate::switchIsOn(const char* name) const {
    const std::optional<std::string> value = services_.environment.get(name);
    return value && *value == "1";
}

void AppDelegate::applicationDidFinishLaunching() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();

    controller_ = services_.makeController();

    // Every sample goes to the menu-bar readout.
    controller_->setOnMetrics([weak](const Metrics& metrics) {
        if (auto self = weak.lock())
            self->updateStatusTitle(metrics);
    });

    // The status item and its menu come here, before the stored setting is read.

    // An absent key means off.
    menuBarReadout_ = services_.settings.boolForKey(kReadoutKey).value_or(false);

    // Applies the sampling rule at once: right after creation the controller is neither
    // expanded nor pinned, so sampling starts here only for the readout.
    controller_->setMenuBarReadoutEnabled(menuBarReadout_);

    // The status item's icon or readout mode, then the global hot key, come here.

    if (switchIsOn("LEDGEMETER_PIN"))
        controller_->setPinned(true);

    // The self-test switch is looked at here, between the pin and the fake hover.

    // As if the pointer rested on the notch from 1 s to 4 s after launch.
    if (switchIsOn("LEDGEMETER_FAKEHOVER")) {
        services_.mainQueue.asyncAfter(kFakeHoverShow, [weak] {
            if (auto self = weak.lock())
                self->controller_->showExpanded();
        });
        services_.mainQueue.asyncAfter(kFakeHoverHide, [weak] {
            if (auto self = weak.lock())
                self->controller_->hideExpanded();
        });
    }
}

void AppDelegate::applicationWillTerminate() {
    if (controller_)
        controller_->shutdown();
}

void AppDelegate::updateStatusTitle(const Metrics& /*metrics*/) {}

}  // namespace lm
