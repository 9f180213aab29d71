#include "platform/linux/wayland/WaylandPanelWindow.h"

#include <glib.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace lm {

const zwlr_layer_surface_v1_listener WaylandPanelWindow::kLayerListener = {
    [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
       std::uint32_t height) {
        static_cast<WaylandPanelWindow*>(data)->configured(serial, width, height);
    },
    [](void* data, zwlr_layer_surface_v1*) {
        // Its output went away. The surface is made anew, on the output the frame is on,
        // when the screen change that follows arrives.
        auto* self = static_cast<WaylandPanelWindow*>(data);
        self->destroySurface();
        self->animator_.finishNow();
    },
};

const wl_callback_listener WaylandPanelWindow::kFrameListener = {
    [](void* data, wl_callback*, std::uint32_t) {
        auto* self = static_cast<WaylandPanelWindow*>(data);
        self->frameCallback_.reset();
        self->animator_.step();
    },
};

const wp_fractional_scale_v1_listener WaylandPanelWindow::kScaleListener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
        static_cast<WaylandPanelWindow*>(data)->preferredScale(scale);
    },
};

WaylandPanelWindow::WaylandPanelWindow(WaylandConnection& connection, WaylandScreenList& screens,
                                       WaylandPointerLocation& pointer, MainQueue& mainQueue,
                                       View& view, const Rect& contentRect)
    : connection_(connection),
      screens_(screens),
      pointer_(pointer),
      view_(view),
      frame_(contentRect),
      buffers_(connection.shm()),
      animator_(systemClock(), mainQueue, nullptr,
                {[this](const Rect& frame, double alpha) {
                     applyFrame(frame);
                     view_.setAlphaValue(alpha);
                     redraw();  // asks for the next frame while the animation runs
                     connection_.flush();
                 },
                 {},
                 [this] { frameCallback_.reset(); }}) {
    buffers_.setReleasedHandler([this] { waitingForBuffer_ = false; });
    redrawSource_ = makeRedrawSource([this] { return needsRedraw(); },
                                     [this] {
                                         redraw();
                                         connection_.flush();
                                     });
    screens_.setPanelHandler([this] {
        placeSurface();
        connection_.flush();
    });
    Rect area;
    const WaylandOutput* output = screens_.outputFor(frame_, area);
    view_.setWindowBackingScale(output ? output->scale : 1);
}

WaylandPanelWindow::~WaylandPanelWindow() {
    screens_.setPanelHandler({});
    redrawSource_.reset();
    destroySurface();
    connection_.flush();
}

void WaylandPanelWindow::createSurface() {
    Rect area;
    WaylandOutput* output = screens_.outputFor(frame_, area);
    if (!output || !connection_.layerShell())
        return;
    if (output->globalName != outputName_)
        preferred120ths_ = 0;
    outputName_ = output->globalName;
    outputArea_ = area;
    outputScale_ = output->scale;
    const bool fractional = connection_.fractionalScales() && connection_.viewporter();
    useScale(surfaceScaleFor(outputScale_, fractional, preferred120ths_));
    surface_.reset(wl_compositor_create_surface(connection_.compositor()));
    if (fractional) {
        fractional_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
            connection_.fractionalScales(), surface_.get()));
        wp_fractional_scale_v1_add_listener(fractional_.get(), &kScaleListener, this);
        viewport_.reset(wp_viewporter_get_viewport(connection_.viewporter(), surface_.get()));
        viewportWidth_ = viewportHeight_ = 0;
    }
    layer_.reset(zwlr_layer_shell_v1_get_layer_surface(
        connection_.layerShell(), surface_.get(), output->output.get(),
        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "ledgemeter"));
    zwlr_layer_surface_v1_add_listener(layer_.get(), &kLayerListener, this);
    zwlr_layer_surface_v1_set_anchor(layer_.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    request_ = layerRequestFor(frame_, outputArea_);
    zwlr_layer_surface_v1_set_size(layer_.get(), request_.width, request_.height);
    zwlr_layer_surface_v1_set_margin(layer_.get(), request_.marginTop, 0, 0, 0);
    wl_surface_set_buffer_scale(surface_.get(), scale_.bufferScale());
    inputRegion_ = {};
    configured_ = false;
    connection_.setPointerClient(surface_.get(), this);
    // The first commit carries no buffer: the compositor answers with a configure event.
    wl_surface_commit(surface_.get());
}

void WaylandPanelWindow::destroySurface() {
    if (!surface_)
        return;
    connection_.setPointerClient(nullptr, nullptr);
    frameCallback_.reset();
    viewport_.reset();
    fractional_.reset();
    layer_.reset();
    surface_.reset();
    configured_ = false;
    canvas_.invalidate();
}

void WaylandPanelWindow::configured(std::uint32_t serial, std::uint32_t width,
                                    std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer_.get(), serial);
    shownFrame_ = frameFromConfigure(width, height, request_, outputArea_);
    if (!configured_) {
        configured_ = true;
        canvas_.invalidate();
    }
}

void WaylandPanelWindow::preferredScale(std::uint32_t per120) {
    preferred120ths_ = per120;
    useScale(surfaceScaleFor(outputScale_, true, per120));
}

// The view learns the new scale at once; the image follows with the next redraw.
void WaylandPanelWindow::useScale(const SurfaceScale& scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    view_.setWindowBackingScale(scale_.factor);
}

PixelSize WaylandPanelWindow::bufferSize() const {
    return bufferSizeFor(request_.width, request_.height, scale_);
}

// Takes the surface to the output the frame is on and asks for the frame's size and place;
// both apply with the next commit, the one that brings a buffer of that size.
void WaylandPanelWindow::placeSurface() {
    if (!shown_)
        return;
    Rect area;
    const WaylandOutput* output = screens_.outputFor(frame_, area);
    if (surface_ && (!output || output->globalName != outputName_ || output->scale != outputScale_))
        destroySurface();
    if (!surface_) {
        createSurface();
        return;
    }
    outputArea_ = area;
    const LayerRequest request = layerRequestFor(frame_, outputArea_);
    if (request == request_)
        return;
    if (request.width != request_.width || request.height != request_.height)
        zwlr_layer_surface_v1_set_size(layer_.get(), request.width, request.height);
    if (request.marginTop != request_.marginTop)
        zwlr_layer_surface_v1_set_margin(layer_.get(), request.marginTop, 0, 0, 0);
    request_ = request;
    // Until the compositor confirms, the surface shows where it was asked to be.
    shownFrame_ = frameFromConfigure(0, 0, request_, outputArea_);
}

void WaylandPanelWindow::applyFrame(const Rect& frame) {
    frame_ = frame;
    placeSurface();
}

void WaylandPanelWindow::setFrame(const Rect& frame, bool display) {
    // Jump to where a running animation was going; its completion still runs.
    if (const std::optional<double> alpha = animator_.stop())
        view_.setAlphaValue(*alpha);
    applyFrame(frame);
    if (display)
        redraw();
    connection_.flush();
}

void WaylandPanelWindow::orderFrontRegardless() {
    if (!shown_) {
        shown_ = true;
        canvas_.invalidate();
    }
    placeSurface();
    connection_.flush();
}

void WaylandPanelWindow::orderOut() {
    if (!shown_)
        return;
    shown_ = false;
    destroySurface();
    animator_.finishNow();
    connection_.flush();
}

void WaylandPanelWindow::animate(const Rect& toFrame, double toViewAlpha, double duration,
                                 TimingCurve curve, std::function<void()> completion) {
    // Without a surface on screen no frame is ever asked for: the end state applies at once.
    animator_.start(frame_, view_.alphaValue(), toFrame, toViewAlpha, configured_ ? duration : 0,
                    curve, std::move(completion));
}

Size WaylandPanelWindow::surfaceSize() const {
    return {double(request_.width), double(request_.height)};
}

double WaylandPanelWindow::shownAlpha() const {
    return std::clamp(view_.alphaValue(), 0.0, 1.0);
}

bool WaylandPanelWindow::needsRedraw() const {
    if (!configured_ || waitingForBuffer_)
        return false;
    return drawnAnew() || canvas_.needsRedraw(view_, surfaceSize(), shownAlpha());
}

bool WaylandPanelWindow::drawnAnew() const {
    return mustRedrawAll(drawnScale_, drawnSize_, scale_, bufferSize());
}

void WaylandPanelWindow::updateInputRegion() {
    // The pointer belongs to the panel only over the view: the collapsed strip while
    // collapsed (the view is wider than it), the HUD's outline while expanded.
    const Size size = surfaceSize();
    const Rect region = intersection(topCentred(view_.size(), size),
                                     Rect{0, 0, size.width, size.height});
    const Rect whole{std::floor(region.x), std::floor(region.y),
                     std::ceil(region.maxX()) - std::floor(region.x),
                     std::ceil(region.maxY()) - std::floor(region.y)};
    if (whole == inputRegion_)
        return;
    inputRegion_ = whole;
    WaylandPtr<wl_region> r(wl_compositor_create_region(connection_.compositor()));
    wl_region_add(r.get(), int(whole.x), int(whole.y), int(whole.width), int(whole.height));
    wl_surface_set_input_region(surface_.get(), r.get());
}

void WaylandPanelWindow::redraw() {
    if (!configured_)
        return;
    const bool more = animator_.running();
    const auto [width, height] = bufferSize();
    // The surface is the frame rounded to whole units.
    const Size panelSize = surfaceSize();
    if (!more && !needsRedraw())
        return;
    const std::optional<ShmBuffers::Buffer> buffer = buffers_.acquire(width, height);
    if (!buffer) {
        waitingForBuffer_ = true;
        return;
    }
    if (drawnAnew())
        canvas_.invalidate();
    // The buffer may hold a frame from two commits ago: what the last frame changed is
    // brought over first, while the compositor is told only what changed since the last
    // commit.
    canvas_.catchUp(buffer->pixels, buffer->age, buffer->last);
    const PanelCanvas::Damage& damage =
        canvas_.plan(view_, panelSize, scale_.factor, width, height, shownAlpha());
    canvas_.draw(view_, buffer->pixels);
    drawnScale_ = scale_;
    drawnSize_ = {width, height};

    updateInputRegion();
    // The viewport shows a buffer of any size at the logical size; it applies with the
    // commit that brings the buffer.
    if (viewport_ && (viewportWidth_ != request_.width || viewportHeight_ != request_.height)) {
        viewportWidth_ = request_.width;
        viewportHeight_ = request_.height;
        wp_viewport_set_destination(viewport_.get(), int(request_.width), int(request_.height));
    }
    wl_surface_attach(surface_.get(), buffer->buffer, 0, 0);
    for (const Rect& area : damage.areas)
        wl_surface_damage_buffer(surface_.get(), int(area.x), int(area.y), int(area.width),
                                 int(area.height));
    if (more && !frameCallback_) {
        frameCallback_.reset(wl_surface_frame(surface_.get()));
        wl_callback_add_listener(frameCallback_.get(), &kFrameListener, this);
    }
    wl_surface_commit(surface_.get());
}

Point WaylandPanelWindow::toGlobal(double x, double y) const {
    return {shownFrame_.x + x, shownFrame_.maxY() - y};
}

void WaylandPanelWindow::pointerEntered(double x, double y) {
    pointerInside_ = false;
    pointerMoved(x, y);
}

// While a button is held the compositor keeps sending motion to the surface the press was
// on, also from outside it, and the leave only when the button goes up; like an X window,
// the panel reports the crossing when it happens.
void WaylandPanelWindow::pointerMoved(double x, double y) {
    const Point p = toGlobal(x, y);
    const bool inside = inputRegion_.contains({x, y});
    pointer_.seen(inside ? p : outsideOf(frame_, p));
    if (inside == pointerInside_)
        return;
    pointerInside_ = inside;
    if (pointerHandler_)
        pointerHandler_->pointerInside(inside);
}

void WaylandPanelWindow::pointerLeft() {
    pointer_.seen(outsideOf(frame_, pointer_.mouseLocation()));
    if (pointerInside_) {
        pointerInside_ = false;
        if (pointerHandler_)
            pointerHandler_->pointerInside(false);
    }
}

void WaylandPanelWindow::pointerPressed(std::uint32_t button) {
    if (button == BTN_LEFT && pointerHandler_)
        pointerHandler_->pressed();
}

}  // namespace lm
