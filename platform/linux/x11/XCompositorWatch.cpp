#include "platform/linux/x11/XCompositorWatch.h"

#include <xcb/xfixes.h>

#include <string>

namespace lm {

namespace {

int screenNumber(XConnection& x) {
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x.get())); it.rem;
         xcb_screen_next(&it), ++n)
        if (it.data->root == x.root())
            return n;
    return 0;
}

}  // namespace

XCompositorWatch::XCompositorWatch(XConnection& x, std::function<void(bool)> changed)
    : x_(x), changed_(std::move(changed)) {
    xcb_connection_t* c = x_.get();
    selection_ = x_.atom(("_NET_WM_CM_S" + std::to_string(screenNumber(x_))).c_str());
    const auto* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    // XFixes answers nothing before the client has said which version it speaks.
    if (ext && ext->present) {
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        if (version) {
            eventBase_ = ext->first_event;
            xcb_xfixes_select_selection_input(
                c, x_.root(), selection_,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            subscription_ =
                x_.subscribe([this](const xcb_generic_event_t* e) { return onEvent(e); });
        }
    }
    // Asked after subscribing, so an owner that comes in between is not missed.
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    owner_ = owner ? owner->owner : XCB_NONE;
    active_ = owner_ != XCB_NONE;
}

bool XCompositorWatch::onEvent(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != *eventBase_ + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (e->selection != selection_)
        return false;
    // A manager that replaces another takes the selection from it at once: the overlay's
    // content is new although a manager runs all along.
    const bool active = e->owner != XCB_NONE;
    if (active != active_ || e->owner != owner_) {
        active_ = active;
        owner_ = e->owner;
        if (changed_)
            changed_(active);
    }
    return true;
}

}  // namespace lm
