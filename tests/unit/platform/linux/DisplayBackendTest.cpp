#include <gtest/gtest.h>

#include "platform/linux/DisplayBackend.h"

namespace lm {
namespace {

struct ChoiceCase {
    const char* name;
    DisplaySession session;
    DisplayBackend expected;
    const char* reason;
};

class DisplayBackendChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayBackendChoice, WaylandOnlyWithLayerShell) {
    const ChoiceCase& c = GetParam();
    const DisplayChoice choice = chooseDisplayBackend(c.session);
    EXPECT_EQ(choice.backend, c.expected);
    EXPECT_EQ(choice.reason, c.reason);
    // A connection is tried exactly when the variable names a socket.
    EXPECT_EQ(wantsWayland(c.session.waylandDisplay),
              c.session.waylandDisplay && !c.session.waylandDisplay->empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayBackendChoice,
    testing::Values(
        ChoiceCase{"unset", {std::nullopt, false, false}, DisplayBackend::X11,
                   "X11: WAYLAND_DISPLAY is not set"},
        ChoiceCase{"empty", {"", true, true}, DisplayBackend::X11,
                   "X11: WAYLAND_DISPLAY is not set"},
        ChoiceCase{"noCompositor", {"wayland-0", false, false}, DisplayBackend::X11,
                   "X11: no Wayland compositor answers at WAYLAND_DISPLAY=wayland-0"},
        // GNOME: a Wayland session without layer-shell, so the panel goes through XWayland.
        ChoiceCase{"noLayerShell", {"wayland-0", true, false}, DisplayBackend::X11,
                   "X11: the Wayland compositor at WAYLAND_DISPLAY=wayland-0 offers no "
                   "layer-shell"},
        ChoiceCase{"layerShell", {"wayland-1", true, true}, DisplayBackend::Wayland,
                   "Wayland: layer-shell at WAYLAND_DISPLAY=wayland-1"},
        ChoiceCase{"absoluteSocket", {"/run/user/1000/wayland-0", true, true},
                   DisplayBackend::Wayland,
                   "Wayland: layer-shell at WAYLAND_DISPLAY=/run/user/1000/wayland-0"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lm
