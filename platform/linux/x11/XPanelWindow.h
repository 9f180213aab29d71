#pragma once

#include <glib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Dispatch.h"
#include "platform/PanelWindow.h"
#include "platform/View.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/draw/PanelCanvas.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XScreenList.h"

namespace lm {

// An override-redirect window that hosts one view. The window is the content: the view
// sits at its frame in the window's space (origin bottom-left, y up) and only the part of
// it inside the window is visible, so the window's enter, leave and press events are the
// view's tracking area. Drawing goes into a client-side back buffer; only the area that
// changed is sent to the server. Changes to the view are picked up at the end of the
// main-loop pass that made them, so a burst of changes costs one redraw.
class XPanelWindow final : public PanelWindow {
  public:
    XPanelWindow(XConnection& x, XScreenList& screens, MainQueue& mainQueue, View& view,
                 const Rect& contentRect);
    ~XPanelWindow() override;
    XPanelWindow(const XPanelWindow&) = delete;
    XPanelWindow& operator=(const XPanelWindow&) = delete;

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override;
    bool isVisible() const override { return mapped_; }
    void orderFrontRegardless() override;
    void orderOut() override;
    void animate(const Rect& toFrame, double toViewAlpha, double duration, TimingCurve curve,
                 std::function<void()> completion) override;
    void setContentResizedHandler(std::function<void(Size oldSize)> handler) override {
        contentResized_ = std::move(handler);
    }

  private:
    void createWindow(const Rect& contentRect);
    void refreshSpace();
    void applyFrame(const Rect& frame);
    void supersedeAnimation();
    static gboolean stepAnimation(gpointer self);
    bool onEvent(const xcb_generic_event_t* event);
    bool needsRedraw() const;
    void redraw();

    XConnection& x_;
    XScreenList& screens_;
    MainQueue& mainQueue_;
    View& view_;

    xcb_window_t window_ = XCB_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    xcb_visualtype_t* visual_ = nullptr;
    // Cached: converting a frame must not cost round trips in every animation step.
    GlobalSpace space_;
    Rect frame_;
    GlobalSpace::PixelRect pixels_{0, 0, 1, 1};
    bool mapped_ = false;

    CairoSurface windowSurface_;
    PanelCanvas canvas_;

    std::optional<PanelAnimation> animation_;
    SourceId animationTimer_;
    SourcePtr redrawSource_;
    XConnection::Subscription subscription_;
    std::function<void(Size)> contentResized_;
};

}  // namespace lm
