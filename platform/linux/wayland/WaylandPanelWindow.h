#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Dispatch.h"
#include "platform/PanelWindow.h"
#include "platform/View.h"
#include "platform/linux/draw/PanelAnimator.h"
#include "platform/linux/draw/PanelCanvas.h"
#include "platform/linux/wayland/LayerPlacement.h"
#include "platform/linux/wayland/ShmBuffers.h"
#include "platform/linux/wayland/SurfaceScale.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandScreenList.h"

namespace lm {

// A Wayland client sees the pointer only on its own surfaces: the last position seen on the
// panel stands for the pointer, which is all "is the pointer on the panel" needs.
class WaylandPointerLocation final : public PointerLocation {
  public:
    Point mouseLocation() const override { return last_; }
    void seen(Point p) { last_ = p; }

  private:
    Point last_{-1e9, -1e9};
};

// The panel as a layer surface on the overlay layer of one output, anchored to its top edge
// (so centred), reserving no room and ignoring others' reserved room, never taking keyboard
// focus. The surface is the panel's frame; the pointer reaches it only inside the view's
// outline. Changes to the view are drawn at the end of the main-loop pass that made them, the
// steps of an animation whenever the compositor asks for the next frame.
class WaylandPanelWindow final : public PanelWindow, private PointerClient {
  public:
    WaylandPanelWindow(WaylandConnection& connection, WaylandScreenList& screens,
                       WaylandPointerLocation& pointer, MainQueue& mainQueue, View& view,
                       const Rect& contentRect);
    ~WaylandPanelWindow() override;
    WaylandPanelWindow(const WaylandPanelWindow&) = delete;
    WaylandPanelWindow& operator=(const WaylandPanelWindow&) = delete;

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override;
    bool isVisible() const override { return shown_; }
    void orderFrontRegardless() override;
    void orderOut() override;
    void animate(const Rect& toFrame, double toViewAlpha, double duration, TimingCurve curve,
                 std::function<void()> completion) override;
    void setPointerHandler(PanelPointerHandler* handler) override { pointerHandler_ = handler; }

  private:
    void pointerEntered(double x, double y) override;
    void pointerMoved(double x, double y) override;
    void pointerLeft() override;
    void pointerPressed(std::uint32_t button) override;

    void createSurface();
    void destroySurface();
    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void preferredScale(std::uint32_t per120);
    void useScale(const SurfaceScale& scale);
    PixelSize bufferSize() const;
    void applyFrame(const Rect& frame);
    void placeSurface();
    Size surfaceSize() const;
    // The view's opacity, as far as it can show.
    double shownAlpha() const;
    bool needsRedraw() const;
    bool drawnAnew() const;
    void redraw();
    void updateInputRegion();
    Point toGlobal(double x, double y) const;

    static const zwlr_layer_surface_v1_listener kLayerListener;
    static const wl_callback_listener kFrameListener;
    static const wp_fractional_scale_v1_listener kScaleListener;

    WaylandConnection& connection_;
    WaylandScreenList& screens_;
    WaylandPointerLocation& pointer_;
    View& view_;

    Rect frame_;
    bool shown_ = false;

    // The surface exists only while shown; a closed one is made anew on the next change.
    WaylandPtr<wl_surface> surface_;
    WaylandPtr<zwlr_layer_surface_v1> layer_;
    WaylandPtr<wl_callback> frameCallback_;
    // Both only where the compositor offers fractional scales and viewports.
    WaylandPtr<wp_fractional_scale_v1> fractional_;
    WaylandPtr<wp_viewport> viewport_;
    std::uint32_t outputName_ = 0;
    Rect outputArea_;
    int outputScale_ = 1;
    // The surface's last preferred scale in 120ths (0: none yet); kept while the surface is
    // made anew on the same output, so a new one starts at the right scale.
    std::uint32_t preferred120ths_ = 0;
    SurfaceScale scale_;
    // The scale and size of the last frame.
    SurfaceScale drawnScale_;
    PixelSize drawnSize_;
    // The viewport's destination as last set, logical units (0: not yet).
    std::uint32_t viewportWidth_ = 0, viewportHeight_ = 0;
    LayerRequest request_;
    bool configured_ = false;
    // Where the compositor shows the surface, from its last configure event.
    Rect shownFrame_;
    // Surface-local, whole units; where the pointer counts as on the panel.
    Rect inputRegion_;
    bool pointerInside_ = false;

    ShmBuffers buffers_;
    bool waitingForBuffer_ = false;
    PanelCanvas canvas_;

    SourcePtr redrawSource_;
    PanelPointerHandler* pointerHandler_ = nullptr;
    // Last: its steps reach everything above.
    PanelAnimator animator_;
};

}  // namespace lm
