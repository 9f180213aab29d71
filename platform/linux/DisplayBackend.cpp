#include "platform/linux/DisplayBackend.h"

namespace lm {

bool wantsWayland(const std::optional<std::string>& waylandDisplay) {
    // An empty value is how shells unset a variable for one child; it names no socket.
    return waylandDisplay && !waylandDisplay->empty();
}

DisplayChoice chooseDisplayBackend(const DisplaySession& session) {
    if (!wantsWayland(session.waylandDisplay))
        return {DisplayBackend::X11, "X11: WAYLAND_DISPLAY is not set"};
    const std::string name = "WAYLAND_DISPLAY=" + *session.waylandDisplay;
    if (!session.waylandConnected)
        return {DisplayBackend::X11, "X11: no Wayland compositor answers at " + name};
    if (!session.layerShellOffered)
        return {DisplayBackend::X11,
                "X11: the Wayland compositor at " + name + " offers no layer-shell"};
    return {DisplayBackend::Wayland, "Wayland: layer-shell at " + name};
}

}  // namespace lm
