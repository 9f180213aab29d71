#pragma once

#include <optional>
#include <string>

namespace lm {

enum class DisplayBackend { Wayland, X11 };

// What is known about the session when the program starts.
struct DisplaySession {
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
    // Whether a Wayland compositor answered at all, and whether it offers layer-shell
    // (absent when no connection was tried).
    bool waylandConnected = false;
    bool layerShellOffered = false;
};

struct DisplayChoice {
    DisplayBackend backend;
    // One line for the diagnostics: why this back end.
    std::string reason;
};

// Native Wayland needs a compositor that can stack our panel above every window, which only
// layer-shell gives a client; everywhere else (GNOME offers none) the panel is an X window,
// through XWayland where the session is Wayland.
DisplayChoice chooseDisplayBackend(const DisplaySession& session);

// Whether a Wayland connection is worth trying at all.
bool wantsWayland(const std::optional<std::string>& waylandDisplay);

}  // namespace lm
