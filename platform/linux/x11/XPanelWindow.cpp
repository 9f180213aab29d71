#include "platform/linux/x11/XPanelWindow.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/linux/loop/EventSource.h"

namespace lm {

namespace {

// About one frame of a 60 Hz display.
constexpr guint kAnimationStepMs = 16;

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

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
bool hasCompositingManager(XConnection& x) {
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x.get()));
         it.rem && it.data->root != x.root(); xcb_screen_next(&it))
        ++index;
    const std::string name = "_NET_WM_CM_S" + std::to_string(index);
    XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), x.atom(name.c_str())), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace

XPanelWindow::XPanelWindow(XConnection& x, XScreenList& screens, MainQueue& mainQueue, View& view,
                           const Rect& contentRect)
    : x_(x), screens_(screens), mainQueue_(mainQueue), view_(view), frame_(contentRect) {
    createWindow(contentRect);
    subscription_ = x_.subscribe([this](const xcb_generic_event_t* e) { return onEvent(e); });

    redrawSource_ = makeRedrawSource([this] { return needsRedraw(); },
                                     [this] {
                                         redraw();
                                         xcb_flush(x_.get());
                                     });

    view_.setWindowBackingScale(space_.scale);
    view_.updateTrackingAreas();
}

XPanelWindow::~XPanelWindow() {
    animationTimer_.reset();
    redrawSource_.reset();
    subscription_.reset();
    windowSurface_.reset();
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
    std::uint8_t depth = 32;
    visual_ = findVisual(screen, 32, XCB_NONE);
    if (visual_) {
        colormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root,
                            visual_->visual_id);
        // Value order follows the mask bits.
        const std::uint32_t values[] = {0, 0, 1, events, colormap_};
        xcb_create_window(c, depth, window_, screen->root, std::int16_t(pixels_.x),
                          std::int16_t(pixels_.y), std::uint16_t(pixels_.width),
                          std::uint16_t(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual_->visual_id,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                              XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                          values);
    } else {
        // No 32-bit visual: an opaque window whose clear colour is black.
        g_debug("no 32-bit visual: the panel is opaque, its transparent parts black");
        depth = screen->root_depth;
        visual_ = findVisual(screen, depth, screen->root_visual);
        const std::uint32_t values[] = {screen->black_pixel, 1, events};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(pixels_.x),
                          std::int16_t(pixels_.y), std::uint16_t(pixels_.width),
                          std::uint16_t(pixels_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    // Instance and class name, for tools that look windows up.
    static const char kClass[] = "ledgemeter\0Ledgemeter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(kClass), kClass);
    const xcb_atom_t type = x_.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, type, XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_flush(c);
    if (visual_ && depth == 32 && !hasCompositingManager(x_))
        g_debug("no compositing manager: the panel's transparent parts show black");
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
    const Size oldSize = frame_.size();
    frame_ = frame;
    const GlobalSpace::PixelRect px = space_.toX(frame);
    if (!(px == pixels_)) {
        const std::uint32_t values[] = {std::uint32_t(px.x), std::uint32_t(px.y),
                                        std::uint32_t(px.width), std::uint32_t(px.height)};
        xcb_configure_window(x_.get(), window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        pixels_ = px;
    }
    if (!(oldSize == frame.size()) && contentResized_)
        contentResized_(oldSize);
}

void XPanelWindow::setFrame(const Rect& frame, bool display) {
    if (animation_) {
        // Jump to where the running animation was going; its completion still runs.
        view_.setAlphaValue(animation_->toAlpha);
        supersedeAnimation();
    }
    refreshSpace();
    applyFrame(frame);
    if (display)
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
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(x_.get());
}

void XPanelWindow::orderOut() {
    if (!mapped_)
        return;
    xcb_unmap_window(x_.get(), window_);
    mapped_ = false;
    xcb_flush(x_.get());
}

void XPanelWindow::animate(const Rect& toFrame, double toViewAlpha, double duration,
                           TimingCurve curve, std::function<void()> completion) {
    if (animation_)
        supersedeAnimation();
    if (!(duration > 0) || !std::isfinite(duration)) {
        applyFrame(toFrame);
        view_.setAlphaValue(toViewAlpha);
        redraw();
        xcb_flush(x_.get());
        if (completion)
            mainQueue_.async(std::move(completion));
        return;
    }
    animation_ = PanelAnimation{frame_,
                           toFrame,
                           view_.alphaValue(),
                           toViewAlpha,
                           duration,
                           CubicBezier::forCurve(curve),
                           g_get_monotonic_time(),
                           std::move(completion)};
    animationTimer_ = SourceId(g_timeout_add_full(G_PRIORITY_DEFAULT, kAnimationStepMs,
                                                  &XPanelWindow::stepAnimation, this, nullptr));
}

// A superseded animation stops where it is; its completion is posted, never run inside the
// call that superseded it.
void XPanelWindow::supersedeAnimation() {
    std::function<void()> completion = std::move(animation_->completion);
    animation_.reset();
    animationTimer_.reset();
    if (completion)
        mainQueue_.async(std::move(completion));
}

gboolean XPanelWindow::stepAnimation(gpointer data) {
    auto* self = static_cast<XPanelWindow*>(data);
    PanelAnimation& a = *self->animation_;
    const PanelAnimation::Step step = a.at(g_get_monotonic_time());
    self->applyFrame(step.frame);
    self->view_.setAlphaValue(step.alpha);
    self->redraw();
    xcb_flush(self->x_.get());
    if (!step.done)
        return G_SOURCE_CONTINUE;
    // The source removes itself by returning; forget its id first.
    self->animationTimer_.release();
    std::function<void()> completion = std::move(a.completion);
    self->animation_.reset();
    if (completion)
        completion();
    return G_SOURCE_REMOVE;
}

bool XPanelWindow::onEvent(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            if (e->event != window_)
                return false;
            // A grab moves no pointer; the crossing it reports is not the user's.
            if (e->mode == XCB_NOTIFY_MODE_GRAB)
                return true;
            if ((event->response_type & 0x7f) == XCB_ENTER_NOTIFY)
                view_.mouseEntered();
            else
                view_.mouseExited();
            return true;
        }
        case XCB_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            if (e->event != window_)
                return false;
            if (e->detail == XCB_BUTTON_INDEX_1)
                view_.mouseDown();
            return true;
        }
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (e->window != window_)
                return false;
            canvas_.invalidate();
            return true;
        }
        default:
            return false;
    }
}

bool XPanelWindow::needsRedraw() const {
    return mapped_ && canvas_.needsRedraw(view_, frame_.size());
}

void XPanelWindow::redraw() {
    if (!mapped_)
        return;
    const Rect damage =
        canvas_.redraw(view_, frame_.size(), space_.scale, pixels_.width, pixels_.height);
    if (!windowSurface_)
        windowSurface_.reset(cairo_xcb_surface_create(x_.get(), window_, visual_, pixels_.width,
                                                      pixels_.height));
    else
        cairo_xcb_surface_set_size(windowSurface_.get(), pixels_.width, pixels_.height);
    if (damage.width > 0 && damage.height > 0) {
        CairoContext out(cairo_create(windowSurface_.get()));
        cairo_set_operator(out.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(out.get(), canvas_.image(), 0, 0);
        cairo_rectangle(out.get(), damage.x, damage.y, damage.width, damage.height);
        cairo_fill(out.get());
        out.reset();
        cairo_surface_flush(windowSurface_.get());
    }
}

}  // namespace lm
