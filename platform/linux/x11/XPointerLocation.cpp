#include "platform/linux/x11/XPointerLocation.h"

namespace lm {

Point XPointerLocation::mouseLocation() const {
    XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x_.get(), xcb_query_pointer(x_.get(), x_.root()), nullptr));
    if (!reply)
        return {};
    return screens_.globalSpace().toGlobal(Point{double(reply->root_x), double(reply->root_y)});
}

}  // namespace lm
