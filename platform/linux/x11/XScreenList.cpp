#include "platform/linux/x11/XScreenList.h"

#include <xcb/randr.h>
#include <xcb/xproto.h>

#include <string_view>

namespace lm {

namespace {

// RandR reports one change as a burst of output, crtc and screen notifications.
constexpr guint kCoalesceMs = 50;

std::optional<std::vector<std::uint32_t>> cardinals(XConnection& x, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, x.root(), property, XCB_ATOM_CARDINAL, 0, 1024),
        nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL)
        return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

}  // namespace

XScreenList::XScreenList(XConnection& x, std::optional<Size> notch) : x_(x), notch_(notch) {
    if (x_.randrEventBase()) {
        xcb_randr_select_input(x_.get(), x_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        xcb_flush(x_.get());
    }
    // Monitors defined or removed by hand (RandR 1.5) are announced only as a configure
    // notification of the root window.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_.get(), x_.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x_.get());
    subscription_ = x_.subscribe([this](const xcb_generic_event_t* e) { return onEvent(e); });
}

XScreenList::~XScreenList() = default;

void XScreenList::setNotch(std::optional<Size> notch) {
    if (notch == notch_)
        return;
    notch_ = notch;
    scheduleNotify();
}

void XScreenList::scheduleNotify() {
    if (handler_ && !pending_)
        pending_ = SourceId(g_timeout_add(kCoalesceMs, &XScreenList::notifyNow, this));
}

bool XScreenList::onEvent(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    const auto base = x_.randrEventBase();
    const bool randr = base && (type == *base + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                type == *base + XCB_RANDR_NOTIFY);
    const bool rootConfigured =
        type == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == x_.root();
    if (!randr && !rootConfigured)
        return false;
    scheduleNotify();
    return true;
}

gboolean XScreenList::notifyNow(gpointer data) {
    auto* self = static_cast<XScreenList*>(data);
    self->pending_.release();
    if (self->handler_) {
        // The handler may replace itself; keep the running one alive.
        auto handler = self->handler_;
        handler();
    }
    return G_SOURCE_REMOVE;
}

void XScreenList::setScreensChangedHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (!handler_)
        pending_.reset();
}

std::vector<MonitorPixels> XScreenList::monitors() const {
    std::vector<MonitorPixels> result;
    if (x_.randrEventBase()) {
        XcbPtr<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            x_.get(), xcb_randr_get_monitors(x_.get(), x_.root(), 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                if (m->width > 0 && m->height > 0)
                    result.push_back({m->x, m->y, m->width, m->height, m->primary != 0});
            }
        }
    }
    if (result.empty()) {
        const xcb_screen_t* s = x_.screen();
        result.push_back({0, 0, s->width_in_pixels, s->height_in_pixels, true});
    }
    return result;
}

std::optional<Rect> XScreenList::workArea() const {
    auto area = cardinals(x_, x_.atom("_NET_WORKAREA"));
    if (!area || area->size() < 4)
        return std::nullopt;
    std::size_t desktop = 0;
    if (auto current = cardinals(x_, x_.atom("_NET_CURRENT_DESKTOP")); current && !current->empty())
        desktop = (*current)[0];
    if (area->size() < 4 * (desktop + 1))
        desktop = 0;
    const std::uint32_t* r = area->data() + 4 * desktop;
    return Rect{double(std::int32_t(r[0])), double(std::int32_t(r[1])), double(r[2]), double(r[3])};
}

double XScreenList::backingScale() const {
    const xcb_atom_t property = x_.atom("RESOURCE_MANAGER");
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x_.get(), xcb_get_property(x_.get(), 0, x_.root(), property, XCB_ATOM_STRING, 0, 65536),
        nullptr));
    if (!reply || reply->format != 8)
        return 1;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return backingScaleFromResources(
        std::string_view(data, std::size_t(xcb_get_property_value_length(reply.get()))));
}

std::vector<ScreenInfo> XScreenList::screens() const {
    return layoutScreens(monitors(), workArea(), backingScale(), notch_);
}

GlobalSpace XScreenList::globalSpace() const {
    const auto all = monitors();
    auto primary = all.front();
    for (const auto& m : all)
        if (m.primary) {
            primary = m;
            break;
        }
    return GlobalSpace::forPrimary(primary, backingScale());
}

}  // namespace lm
