#include "platform/linux/x11/XOverlayStandIn.h"

#include <glib.h>

#include <algorithm>

namespace lm {

namespace {

// The child of `parent` under the root pixel, honouring input shapes; none when the point
// falls through every child.
xcb_window_t childAt(xcb_connection_t* c, xcb_window_t root, xcb_window_t parent, int x, int y) {
    XcbPtr<xcb_translate_coordinates_reply_t> r(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, root, parent, std::int16_t(x), std::int16_t(y)), nullptr));
    return r ? r->child : XCB_NONE;
}

}  // namespace

XOverlayStandIn::XOverlayStandIn(XConnection& x) : x_(x) {}

XOverlayStandIn::~XOverlayStandIn() {
    if (window_ == XCB_NONE)
        return;
    xcb_destroy_window(x_.get(), window_);
    xcb_flush(x_.get());
}

bool XOverlayStandIn::isListedTopLevel(xcb_window_t window) {
    XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x_.get(), xcb_query_tree(x_.get(), x_.root()), nullptr));
    if (!tree)
        return true;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    return std::find(children, end, window) != end;
}

void XOverlayStandIn::find(std::initializer_list<std::pair<int, int>> points,
                           std::initializer_list<xcb_window_t> ours,
                           const GlobalSpace::PixelRect& frame) {
    if (window_ != XCB_NONE)
        return;
    xcb_connection_t* c = x_.get();
    const xcb_window_t root = x_.root();
    for (const auto& [px, py] : points) {
        const xcb_window_t top = childAt(c, root, root, px, py);
        if (top == XCB_NONE || std::find(ours.begin(), ours.end(), top) != ours.end() ||
            isListedTopLevel(top))
            continue;
        // Pointer events go to the innermost window under the pointer: stand in there.
        xcb_window_t inner = top;
        while (const xcb_window_t next = childAt(c, root, inner, px, py))
            inner = next;
        XcbPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, inner, 0, 0), nullptr));
        if (!origin)
            return;
        offsetX_ = origin->dst_x;
        offsetY_ = origin->dst_y;
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(
            c,
            xcb_create_window_checked(c, 0, window, inner, std::int16_t(frame.x + offsetX_),
                                      std::int16_t(frame.y + offsetY_), std::uint16_t(frame.width),
                                      std::uint16_t(frame.height), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events)));
        if (error) {
            g_debug("the compositing manager's overlay window went before we stood in");
            return;
        }
        window_ = window;
        mapped_ = false;
        g_debug(
            "the compositing manager's overlay window 0x%x takes the pointer over the "
            "panel: standing in inside 0x%x",
            top, inner);
        return;
    }
}

void XOverlayStandIn::place(const GlobalSpace::PixelRect& frame) {
    if (window_ == XCB_NONE)
        return;
    const std::uint32_t values[] = {std::uint32_t(frame.x + offsetX_),
                                    std::uint32_t(frame.y + offsetY_), std::uint32_t(frame.width),
                                    std::uint32_t(frame.height)};
    xcb_configure_window(x_.get(), window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void XOverlayStandIn::show(bool show) {
    if (window_ == XCB_NONE || show == mapped_)
        return;
    mapped_ = show;
    if (show)
        xcb_map_window(x_.get(), window_);
    else
        xcb_unmap_window(x_.get(), window_);
}

bool XOverlayStandIn::onEvent(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    if (window_ == XCB_NONE || e->window != window_)
        return false;
    window_ = XCB_NONE;
    mapped_ = false;
    return true;
}

}  // namespace lm
