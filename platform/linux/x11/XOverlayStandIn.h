#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

// A compositing manager's overlay window lies above every other window, and no restack
// gets another window above it. Where the manager lets the overlay take the pointer
// (GNOME Shell: its top bar, drawn into a window inside the overlay), the windows under it
// see neither crossings nor presses. This is an input-only window of ours inside the
// overlay's innermost window at a frame, so the pointer there reaches us again; outside
// the part where the overlay takes input it passes through as the overlay does.
//
// Only the overlay is taken for this: any other window that covers a frame can be
// restacked below it, and a window of ours inside another client's ordinary window would
// move with it. The overlay is told apart by the server's not listing it among the root's
// children while it still finds it under a point.
//
// What lies inside the overlay changes while we stand in: a manager that starts builds
// its bar after it took the overlay, and a restarted one builds a new bar above ours. So
// the overlay and every window on the way down to ours are watched (children created,
// mapped, moved or gone, input shapes set), and each such change asks for a new look.
class XOverlayStandIn {
  public:
    explicit XOverlayStandIn(XConnection& x);
    ~XOverlayStandIn();
    XOverlayStandIn(const XOverlayStandIn&) = delete;
    XOverlayStandIn& operator=(const XOverlayStandIn&) = delete;

    // Looks for the overlay taking input at any of the root pixels; on finding it, stands
    // in at `frame` (root pixels) inside the innermost window there, unmapped if new. A
    // point where one of `ours` takes the pointer is passed over without asking further.
    // While standing in already, moves into the window that takes the pointer there now,
    // or goes when the overlay no longer does. Costs round trips: call it when the
    // stacking may have changed (changed() below), not per event.
    void find(std::initializer_list<std::pair<int, int>> points,
              std::initializer_list<xcb_window_t> ours, const GlobalSpace::PixelRect& frame);
    bool active() const { return window_ != XCB_NONE; }
    // XCB_NONE while not standing in.
    xcb_window_t window() const { return window_; }
    void place(const GlobalSpace::PixelRect& frame);
    void show(bool show);

    enum class Change {
        None,     // not about the overlay
        Seen,     // about it, and nothing changed for us
        Gone,     // the window we stood in went, and ours with it
        Inside,   // the windows in the overlay changed: look again
    };
    Change onEvent(const xcb_generic_event_t* event);

  private:
    bool isListedTopLevel(xcb_window_t window);
    void forget();
    // Follows changes to these windows (the overlay down to the one we live in).
    void watch(std::vector<xcb_window_t> windows);
    void watchShape(xcb_window_t window);

    XConnection& x_;
    xcb_window_t window_ = XCB_NONE;
    // The window we live in, and the overlay with the windows between, top first.
    xcb_window_t home_ = XCB_NONE;
    std::vector<xcb_window_t> watched_;
    // The Shape extension's event code, 0 without it.
    std::uint8_t shapeEvent_ = 0;
    // Where the root's origin lies in the window we live in.
    int offsetX_ = 0;
    int offsetY_ = 0;
    bool mapped_ = false;
};

}  // namespace lm
