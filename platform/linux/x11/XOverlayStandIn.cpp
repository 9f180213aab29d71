#include "platform/linux/x11/XOverlayStandIn.h"

#include <glib.h>
#include <xcb/shape.h>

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

constexpr std::uint32_t kWatchedEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

}  // namespace

XOverlayStandIn::XOverlayStandIn(XConnection& x) : x_(x) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x_.get(), &xcb_shape_id);
    if (shape && shape->present)
        shapeEvent_ = std::uint8_t(shape->first_event + XCB_SHAPE_NOTIFY);
}

XOverlayStandIn::~XOverlayStandIn() {
    if (window_ == XCB_NONE)
        return;
    watch({});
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

void XOverlayStandIn::watchShape(xcb_window_t window) {
    if (shapeEvent_ != 0)
        xcb_shape_select_input(x_.get(), window, 1);
}

void XOverlayStandIn::watch(std::vector<xcb_window_t> windows) {
    xcb_connection_t* c = x_.get();
    // Only this client's selections on those windows change; their owner's stay.
    for (const xcb_window_t w : watched_) {
        if (std::find(windows.begin(), windows.end(), w) != windows.end())
            continue;
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &none);
        if (shapeEvent_ != 0)
            xcb_shape_select_input(c, w, 0);
    }
    for (const xcb_window_t w : windows) {
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &kWatchedEvents);
        watchShape(w);
    }
    watched_ = std::move(windows);
}

void XOverlayStandIn::forget() {
    watch({});
    window_ = XCB_NONE;
    home_ = XCB_NONE;
    mapped_ = false;
}

void XOverlayStandIn::find(std::initializer_list<std::pair<int, int>> points,
                           std::initializer_list<xcb_window_t> ours,
                           const GlobalSpace::PixelRect& frame) {
    xcb_connection_t* c = x_.get();
    const xcb_window_t root = x_.root();
    for (const auto& [px, py] : points) {
        const xcb_window_t top = childAt(c, root, root, px, py);
        if (top == XCB_NONE || std::find(ours.begin(), ours.end(), top) != ours.end() ||
            isListedTopLevel(top))
            continue;
        // Pointer events go to the innermost window under the pointer: stand in there.
        // Ours, once there, is that window already.
        std::vector<xcb_window_t> path{top};
        while (const xcb_window_t next = childAt(c, root, path.back(), px, py)) {
            if (next == window_)
                break;
            path.push_back(next);
        }
        const xcb_window_t inner = path.back();
        if (window_ != XCB_NONE && inner == home_)
            return;
        XcbPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, inner, 0, 0), nullptr));
        if (!origin)
            return;
        offsetX_ = origin->dst_x;
        offsetY_ = origin->dst_y;
        const auto x = std::int16_t(frame.x + offsetX_), y = std::int16_t(frame.y + offsetY_);
        // Watched before ours goes in: a change in between asks for another look.
        watch(path);
        if (window_ != XCB_NONE) {
            // Reparented, ours lies above every window already inside its new home.
            XcbPtr<xcb_generic_error_t> error(
                xcb_request_check(c, xcb_reparent_window_checked(c, window_, inner, x, y)));
            if (error) {
                g_debug("the window in the overlay went before our stand-in moved into it");
                return;
            }
            home_ = inner;
            g_debug("the compositing manager's overlay window 0x%x changed inside: standing in "
                    "inside 0x%x now",
                    top, inner);
            return;
        }
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_create_window_checked(c, 0, window, inner, x, y, std::uint16_t(frame.width),
                                         std::uint16_t(frame.height), 0,
                                         XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                         XCB_CW_EVENT_MASK, &events)));
        if (error) {
            watch({});
            g_debug("the compositing manager's overlay window went before we stood in");
            return;
        }
        window_ = window;
        home_ = inner;
        mapped_ = false;
        g_debug(
            "the compositing manager's overlay window 0x%x takes the pointer over the "
            "panel: standing in inside 0x%x",
            top, inner);
        return;
    }
    if (window_ == XCB_NONE)
        return;
    // The overlay lets the pointer through to what lies below it now.
    g_debug("the compositing manager's overlay window no longer takes the pointer over the "
            "panel: no stand-in");
    xcb_destroy_window(c, window_);
    forget();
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

XOverlayStandIn::Change XOverlayStandIn::onEvent(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (shapeEvent_ != 0 && type == shapeEvent_) {
        const auto* e = reinterpret_cast<const xcb_shape_notify_event_t*>(event);
        // Selected only on windows in the overlay; ours has no shape of its own.
        return e->affected_window != window_ ? Change::Inside : Change::Seen;
    }
    // The window the event was selected on, and the one it is about; every one of these
    // events starts with the two in this order.
    xcb_window_t on = XCB_NONE, about = XCB_NONE;
    switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            on = e->parent, about = e->window;
            break;
        }
        case XCB_DESTROY_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            on = e->event, about = e->window;
            break;
        }
        default:
            return Change::None;
    }
    const bool watched = std::find(watched_.begin(), watched_.end(), on) != watched_.end();
    if (window_ != XCB_NONE && about == window_) {
        if (type == XCB_DESTROY_NOTIFY) {
            forget();
            return Change::Gone;
        }
        // Ours moving or mapped changes nothing we did not know.
        return Change::Seen;
    }
    if (!watched)
        return Change::None;
    // A window that comes into the overlay may take the pointer once its input shape is set.
    if (type == XCB_CREATE_NOTIFY || type == XCB_MAP_NOTIFY)
        watchShape(about);
    return Change::Inside;
}

}  // namespace lm
