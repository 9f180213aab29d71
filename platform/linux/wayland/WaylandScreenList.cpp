#include "platform/linux/wayland/WaylandScreenList.h"

#include <algorithm>

#include "platform/linux/wayland/SurfaceScale.h"

namespace lm {

namespace {

// An output change arrives as several events per output (geometry, scale, done, ...).
constexpr guint kCoalesceMs = 50;

Rect logicalRect(const WaylandOutput& o) {
    return {double(o.x), double(o.y), double(o.width), double(o.height)};
}

}  // namespace

bool isBuiltInConnector(std::string_view connector) {
    for (std::string_view prefix : {"eDP", "LVDS", "DSI"})
        if (connector.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

WaylandScreenList::WaylandScreenList(WaylandConnection& connection, std::optional<Size> notch)
    : connection_(connection), notch_(notch) {
    connection_.setOutputsChangedHandler([this] { scheduleNotify(); });
}

void WaylandScreenList::scheduleNotify() {
    if ((handler_ || panelHandler_) && !pending_)
        pending_ = SourceId(g_timeout_add(kCoalesceMs, &WaylandScreenList::notifyNow, this));
}

void WaylandScreenList::setNotch(std::optional<Size> notch) {
    if (notch == notch_)
        return;
    notch_ = notch;
    scheduleNotify();
}

WaylandScreenList::~WaylandScreenList() {
    connection_.setOutputsChangedHandler({});
}

gboolean WaylandScreenList::notifyNow(gpointer data) {
    auto* self = static_cast<WaylandScreenList*>(data);
    self->pending_.release();
    if (self->panelHandler_)
        self->panelHandler_();
    if (self->handler_) {
        // The handler may replace itself; keep the running one alive.
        auto handler = self->handler_;
        handler();
    }
    return G_SOURCE_REMOVE;
}

void WaylandScreenList::setScreensChangedHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (!handler_)
        pending_.reset();
}

std::vector<MonitorPixels> WaylandScreenList::monitors(
    std::vector<const WaylandOutput*>* order) const {
    std::vector<MonitorPixels> result;
    const WaylandOutput* primary = nullptr;
    // A built-in panel first, else the leftmost (then topmost) output: the order in which
    // outputs were announced changes when one is switched off and on again.
    const auto before = [](const WaylandOutput& a, const WaylandOutput& b) {
        const bool builtInA = isBuiltInConnector(a.connector);
        const bool builtInB = isBuiltInConnector(b.connector);
        if (builtInA != builtInB)
            return builtInA;
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    };
    for (const auto& o : connection_.outputs())
        if (o->hasLogicalSize() && (!primary || before(*o, *primary)))
            primary = o.get();
    for (const auto& o : connection_.outputs()) {
        if (!o->hasLogicalSize())
            continue;
        result.push_back({o->x, o->y, o->width, o->height, o.get() == primary});
        if (order)
            order->push_back(o.get());
    }
    return result;
}

std::vector<ScreenInfo> WaylandScreenList::screens() const {
    std::vector<const WaylandOutput*> order;
    const auto all = monitors(&order);
    // Logical coordinates are points already; each output's pixels per point are its
    // backing scale.
    std::vector<ScreenInfo> result = layoutScreens(all, std::nullopt, 1, notch_);
    // layoutScreens puts the primary first and keeps the others in order.
    auto primary = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.primary; });
    if (primary != all.end())
        std::rotate(order.begin(), order.begin() + (primary - all.begin()),
                    order.begin() + (primary - all.begin()) + 1);
    for (std::size_t i = 0; i < result.size() && i < order.size(); ++i)
        result[i].backingScaleFactor =
            outputPixelsPerPoint(order[i]->modeWidth, order[i]->modeHeight, order[i]->sideways,
                                 order[i]->width, order[i]->scale);
    return result;
}

WaylandOutput* WaylandScreenList::outputFor(const Rect& frame, Rect& area) const {
    std::vector<const WaylandOutput*> order;
    const auto all = monitors(&order);
    if (all.empty())
        return nullptr;
    auto primary = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.primary; });
    const GlobalSpace space = GlobalSpace::forPrimary(*primary, 1);
    const WaylandOutput* chosen = order[std::size_t(primary - all.begin())];
    // The collapsed frame reaches above the top edge, so its centre decides, not its top.
    for (const WaylandOutput* o : order)
        if (space.toGlobal(logicalRect(*o)).contains({frame.midX(), frame.midY()})) {
            chosen = o;
            break;
        }
    area = space.toGlobal(logicalRect(*chosen));
    return const_cast<WaylandOutput*>(chosen);
}

}  // namespace lm
