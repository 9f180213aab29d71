#include "platform/linux/x11/XPanelWindow.h"

#include <malloc.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/x11/AlphaShape.h"

namespace lm {

namespace {

// Another window that also keeps itself on top would make every restack answer the other's;
// restacks come at most this often, so such a fight costs a few requests a second.
constexpr guint kRestackGapMs = 200;
// How often the pointer is looked at while another client has grabbed it: soon enough for
// the collapse delay to start about when it would have without the grab.
constexpr guint kGrabFollowMs = 50;
// A compositing manager announces itself before it redirects the windows into its own
// pictures, and some read a window's shape only when it is mapped: one that came while the
// panel had no shape would never show it. The panel maps itself again once the manager
// has had time to set up (twice, since a busy one takes its time) and draws itself again.
constexpr guint kCompositorSettleMs[] = {300, 1500};


xcb_visualtype_t* findVisual(xcb_screen_t* screen, std::uint8_t depth, xcb_visualid_t id) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != depth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (id == XCB_NONE ? v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                               : v.data->visual_id == id)
                return v.data;
    }
    return nullptr;
}

}  // namespace

XPanelWindow::XPanelWindow(XConnection& x, XScreenList& screens, MainQueue& mainQueue, View& view,
                           const Rect& contentRect)
    : x_(x),
      screens_(screens),
      view_(view),
      frame_(contentRect),
      compositor_(x, [this](bool) { compositorChanged(); }),
      overlay_(x),
      animator_(systemClock(), mainQueue, std::make_unique<GLibStepTimer>(),
                {[this](const Rect& frame, double alpha) {
                     applyFrame(frame);
                     view_.setAlphaValue(alpha);
                     redraw();
                     xcb_flush(x_.get());
                 },
                 [this] { settleMemory(); },
                 {}}) {
    createWindow(contentRect);
    store_.emplace(x_, window_, argb_ ? 32 : x_.screen()->root_depth, visual_);
    createHoverWindow();
    watchOtherWindows();
    subscription_ = x_.subscribe([this](const xcb_generic_event_t* e) { return onEvent(e); });

    redrawSource_ = makeRedrawSource([this] { return needsRedraw(); },
                                     [this] {
                                         redraw();
                                         xcb_flush(x_.get());
                                     });

    if (argb_ && !compositor_.active())
        g_debug("no compositing manager: the panel is cut to the HUD's outline, without "
                "translucency");
    view_.setWindowBackingScale(space_.scale);
}

XPanelWindow::~XPanelWindow() {
    grabFollower_.reset();
    restackTimer_.reset();
    settleTimer_.reset();
    overlayLook_.reset();
    redrawSource_.reset();
    subscription_.reset();
    store_.reset();
    xcb_destroy_window(x_.get(), hoverWindow_);
    xcb_destroy_window(x_.get(), window_);
    if (colormap_ != XCB_NONE)
        xcb_free_colormap(x_.get(), colormap_);
    xcb_flush(x_.get());
}

void XPanelWindow::createWindow(const Rect& contentRect) {
    xcb_connection_t* c = x_.get();
    xcb_screen_t* screen = x_.screen();
    space_ = screens_.globalSpace();
    pixels_ = space_.toX(contentRect);

    window_ = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE;
    // No background and north-west bit gravity: a resize keeps the old picture where it was
    // instead of clearing the window, so no frame shows an empty panel before the redraw.
    visual_ = findVisual(screen, 32, XCB_NONE);
    argb_ = visual_ != nullptr;
    if (argb_) {
        colormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root,
                            visual_->visual_id);
        // Value order follows the mask bits.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, XCB_GRAVITY_NORTH_WEST, 1, events,
                                        colormap_};
        xcb_create_window(c, 32, window_, screen->root, std::int16_t(pixels_.x),
                          std::int16_t(pixels_.y), std::uint16_t(pixels_.width),
                          std::uint16_t(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual_->visual_id,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY |
                              XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                          values);
    } else {
        // No 32-bit visual: an opaque window, always cut to its outline.
        g_debug("no 32-bit visual: the panel is cut to the HUD's outline, without translucency");
        visual_ = findVisual(screen, screen->root_depth, screen->root_visual);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, 1, events};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(pixels_.x),
                          std::int16_t(pixels_.y), std::uint16_t(pixels_.width),
                          std::uint16_t(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT |
                              XCB_CW_EVENT_MASK,
                          values);
    }
    nameWindow(window_, true);
    const xcb_atom_t type = x_.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, type, XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_flush(c);
}

// Window lists, xprop and window managers show these; the stand-in has only the name, so
// a look-up by class finds the one window that draws.
void XPanelWindow::nameWindow(xcb_window_t window, bool withClass) {
    xcb_connection_t* c = x_.get();
    static const char kName[] = "Ledge Meter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(kName) - 1, kName);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_NAME"),
                        x_.atom("UTF8_STRING"), 8, sizeof(kName) - 1, kName);
    if (!withClass)
        return;
    // Instance and class name, each ending in a NUL.
    static const char kClass[] = "ledgemeter\0Ledge Meter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(kClass), kClass);
}

void XPanelWindow::createHoverWindow() {
    xcb_connection_t* c = x_.get();
    hoverWindow_ = xcb_generate_id(c);
    const std::uint32_t values[] = {
        1, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, 0, hoverWindow_, x_.root(), std::int16_t(pixels_.x),
                      std::int16_t(pixels_.y), std::uint16_t(pixels_.width),
                      std::uint16_t(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    nameWindow(hoverWindow_, false);
}

// Windows mapped or restacked after ours land above it. Their map and configure events on
// the root window say so; our window's own visibility events do not: a shaped window is
// not told when it is partly covered, nor is any window under a compositing manager.
// Other clients' selections on the root stay; only this client's mask grows.
void XPanelWindow::watchOtherWindows() {
    xcb_connection_t* c = x_.get();
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, x_.root()), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, x_.root(), XCB_CW_EVENT_MASK, &mask);
}

// Only a window over the panel's frame can cover it.
bool XPanelWindow::overlapsFrame(int x, int y, int width, int height) const {
    const GlobalSpace::PixelRect& f = pixels_;
    return x < f.x + f.width && x + width > f.x && y < f.y + f.height && y + height > f.y;
}

void XPanelWindow::otherWindowStacked() {
    if (!mapped_ || restackTimer_)
        return;
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t due = lastRestackMicros_ + std::int64_t(kRestackGapMs) * 1000;
    if (now >= due) {
        restackNow(this);
        return;
    }
    restackTimer_ = SourceId(
        g_timeout_add(guint((due - now) / 1000) + 1, &XPanelWindow::restackNow, this));
}

gboolean XPanelWindow::restackNow(gpointer data) {
    auto* self = static_cast<XPanelWindow*>(data);
    self->restackTimer_.release();
    self->lastRestackMicros_ = g_get_monotonic_time();
    if (self->mapped_) {
        // Looked at while the other window is still above ours: a manager's overlay that
        // came is found there, any other window is not taken for it.
        self->lookForOverlay();
        self->raise();
        xcb_flush(self->x_.get());
    }
    return G_SOURCE_REMOVE;
}

void XPanelWindow::compositorChanged() {
    if (argb_ && !compositor_.active())
        g_debug("no compositing manager: the panel is cut to the HUD's outline, without "
                "translucency");
    if (composited()) {
        // Back to translucency: the whole window, and it takes the pointer itself.
        xcb_shape_mask(x_.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window_, 0, 0,
                       XCB_NONE);
        outline_ = Outline::Whole;
        showHoverWindow(false);
        settlePass_ = 0;
        settleTimer_ =
            SourceId(g_timeout_add(kCompositorSettleMs[0], &XPanelWindow::settleForCompositor, this));
    }
    canvas_.invalidate();
    xcb_flush(x_.get());
}

gboolean XPanelWindow::settleForCompositor(gpointer data) {
    auto* self = static_cast<XPanelWindow*>(data);
    self->settleTimer_.release();
    if (self->mapped_) {
        xcb_unmap_window(self->x_.get(), self->window_);
        xcb_map_window(self->x_.get(), self->window_);
        self->lookForOverlay();
    }
    self->canvas_.invalidate();
    if (++self->settlePass_ < std::size(kCompositorSettleMs))
        self->settleTimer_ = SourceId(g_timeout_add(
            kCompositorSettleMs[self->settlePass_] - kCompositorSettleMs[self->settlePass_ - 1],
            &XPanelWindow::settleForCompositor, self));
    return G_SOURCE_REMOVE;
}

double XPanelWindow::shownAlpha() const {
    const double alpha = std::clamp(view_.alphaValue(), 0.0, 1.0);
    if (composited())
        return alpha;
    // Fading would show as black: the view is there whole while it is on its way in or
    // shown, and gone at once when it is on its way out.
    const double goal = animator_.goalAlpha().value_or(alpha);
    return goal > 0 ? 1.0 : 0.0;
}

void XPanelWindow::updateOutline(const PixelBuffer& buffer, bool visible, bool all) {
    if (!visible) {
        if (outline_ != Outline::Empty)
            xcb_shape_rectangles(x_.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                 XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0, nullptr);
        outline_ = Outline::Empty;
        showHoverWindow(true);
        return;
    }
    if (all || outline_ != Outline::Drawn) {
        const std::vector<ShapeRect> region =
            opaqueRegion(buffer.data, buffer.width, buffer.height, buffer.stride);
        static_assert(sizeof(ShapeRect) == sizeof(xcb_rectangle_t));
        xcb_shape_rectangles(x_.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_YX_BANDED, window_, 0, 0, region.size(),
                             reinterpret_cast<const xcb_rectangle_t*>(region.data()));
        outline_ = Outline::Drawn;
    }
    showHoverWindow(false);
}

void XPanelWindow::showHoverWindow(bool show) {
    show = show && mapped_;
    if (show == hoverMapped_)
        return;
    hoverMapped_ = show;
    if (show) {
        sendGeometry(hoverWindow_);
        xcb_map_window(x_.get(), hoverWindow_);
        raise();
    } else {
        xcb_unmap_window(x_.get(), hoverWindow_);
    }
}

void XPanelWindow::lookForOverlay() {
    overlayLook_.reset();
    if (!compositor_.active())
        return;
    // The top rows, where the pointer arrives at a notch, and the middle.
    const GlobalSpace::PixelRect& f = pixels_;
    const int centre = f.x + f.width / 2;
    overlay_.find({{centre, std::max(f.y, 0)}, {centre, f.y + f.height / 2}},
                  {window_, hoverWindow_}, f);
    overlay_.show(mapped_);
}

void XPanelWindow::lookForOverlaySoon() {
    if (overlayLook_)
        return;
    // After the burst of changes a manager makes at once: one look for all of them.
    overlayLook_ = SourceId(g_idle_add(
        [](gpointer self) {
            auto* panel = static_cast<XPanelWindow*>(self);
            panel->overlayLook_.release();
            panel->lookForOverlay();
            xcb_flush(panel->x_.get());
            return gboolean(G_SOURCE_REMOVE);
        },
        this));
}

// The stand-in stays right above the window it stands in for.
void XPanelWindow::raise() {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (hoverMapped_)
        xcb_configure_window(x_.get(), hoverWindow_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void XPanelWindow::refreshSpace() {
    const GlobalSpace space = screens_.globalSpace();
    if (space.scale != space_.scale) {
        space_ = space;
        view_.setWindowBackingScale(space_.scale);
        canvas_.invalidate();
    }
    space_ = space;
}

void XPanelWindow::applyFrame(const Rect& frame) {
    frame_ = frame;
    const GlobalSpace::PixelRect px = space_.toX(frame);
    if (!(px == pixels_)) {
        if (px.width != pixels_.width || px.height != pixels_.height)
            canvas_.invalidate();
        pixels_ = px;
        sendGeometry(window_);
        // The stand-in is placed when it is shown: every step of an animation would
        // otherwise bring one more event back.
        if (hoverMapped_)
            sendGeometry(hoverWindow_);
        overlay_.place(pixels_);
    }
}

void XPanelWindow::sendGeometry(xcb_window_t window) {
    const std::uint32_t values[] = {std::uint32_t(pixels_.x), std::uint32_t(pixels_.y),
                                    std::uint32_t(pixels_.width), std::uint32_t(pixels_.height)};
    xcb_configure_window(x_.get(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void XPanelWindow::setFrame(const Rect& frame, bool display) {
    // Jump to where a running animation was going; its completion still runs.
    if (const std::optional<double> alpha = animator_.stop())
        view_.setAlphaValue(*alpha);
    refreshSpace();
    applyFrame(frame);
    // Drawn now, whatever `display` says: the resize reaches the screen in the same flush
    // as the picture that fits it.
    redraw();
    xcb_flush(x_.get());
}

void XPanelWindow::orderFrontRegardless() {
    refreshSpace();
    applyFrame(frame_);
    if (!mapped_) {
        xcb_map_window(x_.get(), window_);
        mapped_ = true;
        canvas_.invalidate();
    }
    raise();
    lookForOverlay();
    overlay_.show(true);
    xcb_flush(x_.get());
}

void XPanelWindow::orderOut() {
    if (!mapped_)
        return;
    xcb_unmap_window(x_.get(), window_);
    mapped_ = false;
    showHoverWindow(false);
    overlay_.show(false);
    grabFollower_.reset();
    xcb_flush(x_.get());
}

void XPanelWindow::animate(const Rect& toFrame, double toViewAlpha, double duration,
                           TimingCurve curve, std::function<void()> completion) {
    if (!animator_.start(frame_, view_.alphaValue(), toFrame, toViewAlpha, duration, curve,
                         std::move(completion)))
        return;
    // Every frame on the way draws into the memory of the larger end.
    const GlobalSpace::PixelRect to = space_.toX(toFrame);
    store_->reserve(std::max(pixels_.width, to.width), std::max(pixels_.height, to.height));
    // Without translucency the view appears or goes as the animation starts.
    if (!composited()) {
        redraw();
        xcb_flush(x_.get());
    }
}

void XPanelWindow::settleMemory() {
    store_->release();
    // The frames' drawing freed blocks all over the heap; its free top goes back to the
    // system instead of staying resident for as long as the panel stays as it is.
    malloc_trim(0);
}

bool XPanelWindow::onEvent(const xcb_generic_event_t* event) {
    switch (overlay_.onEvent(event)) {
        case XOverlayStandIn::Change::None:
            break;
        case XOverlayStandIn::Change::Seen:
            return true;
        case XOverlayStandIn::Change::Gone:
            overOverlay_ = false;
            setPointerInside(overWindow_);
            // A manager that restarts builds its overlay's content anew.
            lookForOverlaySoon();
            return true;
        case XOverlayStandIn::Change::Inside:
            lookForOverlaySoon();
            return true;
    }
    switch (event->response_type & 0x7f) {
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            const bool overlay = overlay_.active() && e->event == overlay_.window();
            if (e->event != window_ && e->event != hoverWindow_ && !overlay)
                return false;
            // The pointer moving between the window and its stand-in as they trade places
            // is no crossing of the panel's edge.
            if (e->event != inputWindow() && !overlay)
                return true;
            const bool enter = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY;
            if (!enter && e->mode == XCB_NOTIFY_MODE_GRAB) {
                // Another client took the pointer; it has not moved. While it is held, no
                // crossing reaches us, and when it is let go none does unless the pointer
                // is over us again, so look at it until it leaves the frame or comes back.
                if (pointerInside_ && !grabFollower_)
                    grabFollower_ = SourceId(g_timeout_add(
                        kGrabFollowMs, &XPanelWindow::followGrabbedPointer, this));
                return true;
            }
            grabFollower_.reset();
            // Going from one of these windows to another is a leave and an enter at once:
            // the handler hears of an exit taken back before its collapse delay ends.
            (overlay ? overOverlay_ : overWindow_) = enter;
            setPointerInside(overWindow_ || overOverlay_);
            // A manager that came while the pointer was elsewhere: the pointer is at the
            // panel now, so the look costs nothing while nobody comes near it. Once we
            // stand in, changes inside the overlay ask for the looks.
            if (!overlay_.active())
                lookForOverlay();
            return true;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (e->event != x_.root() || e->window == window_ || e->window == hoverWindow_)
                return false;
            XcbPtr<xcb_get_geometry_reply_t> g(
                xcb_get_geometry_reply(x_.get(), xcb_get_geometry(x_.get(), e->window), nullptr));
            if (g && overlapsFrame(g->x, g->y, g->width, g->height))
                otherWindowStacked();
            return false;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->event != x_.root() || e->window == x_.root() || e->window == window_ ||
                e->window == hoverWindow_)
                return false;
            if (overlapsFrame(e->x, e->y, e->width, e->height))
                otherWindowStacked();
            return false;
        }
        case XCB_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            if (e->event != window_ && e->event != hoverWindow_ &&
                !(overlay_.active() && e->event == overlay_.window()))
                return false;
            if (e->detail == XCB_BUTTON_INDEX_1 && pointerHandler_)
                pointerHandler_->pressed();
            return true;
        }
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (e->window != window_)
                return false;
            // A resize exposes the new part of the window before the frame drawn for the
            // new size arrives: that frame paints it already.
            if (!madeBefore(e->sequence, wholeUploaded_))
                canvas_.invalidate();
            return true;
        }
        default:
            return false;
    }
}

void XPanelWindow::setPointerInside(bool inside) {
    if (inside == pointerInside_)
        return;
    pointerInside_ = inside;
    if (pointerHandler_)
        pointerHandler_->pointerInside(inside);
}

gboolean XPanelWindow::followGrabbedPointer(gpointer data) {
    auto* self = static_cast<XPanelWindow*>(data);
    XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        self->x_.get(), xcb_query_pointer(self->x_.get(), self->x_.root()), nullptr));
    if (!reply)
        return G_SOURCE_CONTINUE;
    const GlobalSpace::PixelRect& f = self->pixels_;
    const int px = reply->root_x, py = reply->root_y;
    if (px >= f.x && px < f.x + f.width && py >= f.y && py < f.y + f.height)
        return G_SOURCE_CONTINUE;
    // The source removes itself by returning; forget its id first.
    self->grabFollower_.release();
    self->overWindow_ = self->overOverlay_ = false;
    self->setPointerInside(false);
    return G_SOURCE_REMOVE;
}

bool XPanelWindow::needsRedraw() const {
    return mapped_ && canvas_.needsRedraw(view_, frame_.size(), shownAlpha());
}

void XPanelWindow::redraw() {
    if (!mapped_)
        return;
    const double alpha = shownAlpha();
    const int width = pixels_.width, height = pixels_.height;
    store_->setWindowSize(width, height);
    const PanelCanvas::Damage& damage =
        canvas_.plan(view_, frame_.size(), space_.scale, width, height, alpha);
    if (damage.whole) {
        drawWhole(alpha > 0);
        return;
    }
    // Each changed area is drawn into an image of its own and sent as it is: between
    // animations no image of the whole window is kept.
    for (const Rect& area : damage.areas) {
        const PixelImage piece(int(area.width), int(area.height), int(area.x), int(area.y));
        canvas_.draw(view_, piece.pixels());
        store_->send(piece.pixels());
    }
}

void XPanelWindow::drawWhole(bool visible) {
    const std::optional<PixelBuffer> buffer = store_->image(pixels_.width, pixels_.height);
    if (!buffer)
        return;
    canvas_.draw(view_, *buffer);
    if (!composited()) {
        if (visible)
            cutToViewCorners(*buffer);
        updateOutline(*buffer, visible, true);
    }
    const unsigned int sent =
        store_->upload({{0, 0, double(pixels_.width), double(pixels_.height)}});
    if (sent != 0)
        wholeUploaded_ = sent;
}

void XPanelWindow::cutToViewCorners(const PixelBuffer& buffer) {
    const double s = space_.scale;
    const int width = int(std::ceil(view_.size().width * s));
    const int height = int(std::ceil(view_.size().height * s));
    if (width <= 0 || height <= 0)
        return;
    if (width != viewCornersWidth_ || height != viewCornersHeight_) {
        // The view whole, once for its size: its lower corners, as its outline has them.
        const PixelImage whole(width, height);
        canvas_.drawView(view_, whole.pixels());
        const PixelBuffer& p = whole.pixels();
        viewCorners_ = bottomCorners(p.data, p.width, p.height, p.stride);
        viewCornersWidth_ = width;
        viewCornersHeight_ = height;
    }
    cutBottomCorners(buffer.data, buffer.width, buffer.height, buffer.stride, viewCorners_);
}

}  // namespace lm
