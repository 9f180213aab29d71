/*
 * Presents the connection's outputs as screens in global points and tells two handlers when the
 * outputs or the notch change. Both kinds of change end in scheduleNotify(), which starts one
 * timer; when it fires, the panel's handler runs before the screens-changed handler. No layout is
 * cached: screens() and outputFor() build theirs afresh through monitors(), which also picks the
 * primary, so the two agree on it. Outputs without a logical size are left out.
 */
#include "platform/linux/wayland/WaylandScreenList.h"

#include <algorithm>

#include "platform/linux/wayland/LayerPlacement.h"
#include "platform/linux/wayland/SurfaceScale.h"

namespace lm {

namespace {

// An output change arrives as several events per output (geometry, scale, done, ...).
constexpr guint kCoalesceMs = 50;

Rect logicalRect(const WaylandOutput& o) {
    return {double(o.x), double(o.y), double(o.width), double(o.height)};
}

}  // namespace

WaylandScreenList::WaylandScreenList(WaylandConnection& connection, std::optional<Size> notch)
    : connection_(connection), notch_(notch) {
    connection_.setOutputsChangedHandler([this] { scheduleNotify(); });
}

void WaylandScreenList::scheduleNotify() {
    // The first change of a burst starts the timer; later ones find it pending and neither restart
    // nor add to it.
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
    // The connection's callback captures this object, so it must be taken off before the object
    // goes.
    connection_.setOutputsChangedHandler({});
}

gboolean WaylandScreenList::notifyNow(gpointer data) {
    auto* self = static_cast<WaylandScreenList*>(data);
    // The source ends through the return value below, so its id is only given up here. Doing so
    // before the handlers run lets a change they cause schedule the next timer.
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
    // When given, `order` is filled in step with the result: entry i of both is the same output.
    std::vector<MonitorPixels> result;
    const WaylandOutput* primary = nullptr;
    const auto corner = [](const WaylandOutput& o) {
        return OutputCorner{o.connector, o.x, o.y};
    };
    for (const auto& o : connection_.outputs())
        if (o->hasLogicalSize() && (!primary || primaryBefore(corner(*o), corner(*primary))))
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
    // Brings `order` into the sequence of `result`: with C the primary of A B C D, the rotation
    // gives C A B D. Without it the scales below would go to the wrong screens.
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
    // Once there is an output with a logical size, monitors() marks one as primary, so after the
    // check for empty this search succeeds.
    auto primary = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.primary; });
    const GlobalSpace space = GlobalSpace::forPrimary(*primary, 1);
    std::vector<Rect> areas;
    for (const WaylandOutput* o : order)
        areas.push_back(space.toGlobal(logicalRect(*o)));
    const std::size_t chosen =
        outputShowing(frame, areas, std::size_t(primary - all.begin()));
    area = areas[chosen];
    return const_cast<WaylandOutput*>(order[chosen]);
}

}  // namespace lm
