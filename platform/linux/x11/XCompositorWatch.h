#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/x11/XConnection.h"

namespace lm {

// Whether a compositing manager runs on the connection's screen: one owns the selection
// _NET_WM_CM_Sn. XFixes reports every change of owner, so following it costs one event
// subscription and no polling. Without XFixes the answer at construction stays. A new
// owner is a change too, whether or not another one held it before.
class XCompositorWatch {
  public:
    XCompositorWatch(XConnection& x, std::function<void(bool active)> changed);
    XCompositorWatch(const XCompositorWatch&) = delete;
    XCompositorWatch& operator=(const XCompositorWatch&) = delete;

    bool active() const { return active_; }

  private:
    bool onEvent(const xcb_generic_event_t* event);

    XConnection& x_;
    std::function<void(bool)> changed_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    std::optional<std::uint8_t> eventBase_;
    xcb_window_t owner_ = XCB_NONE;
    bool active_ = false;
    XConnection::Subscription subscription_;
};

}  // namespace lm
