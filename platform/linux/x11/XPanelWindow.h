#pragma once

#include <glib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/PanelWindow.h"
#include "platform/View.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/draw/PanelAnimator.h"
#include "platform/linux/draw/PanelCanvas.h"
#include "platform/linux/x11/AlphaShape.h"
#include "platform/linux/x11/XCompositorWatch.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XFrameStore.h"
#include "platform/linux/x11/XOverlayStandIn.h"
#include "platform/linux/x11/XScreenList.h"

namespace lm {

// An override-redirect window that hosts one view. The view hangs from the window's top
// edge, centred, and only the part of it inside the window is visible, so the window's
// enter, leave and press events are the pointer's on the view; the pointer handler hears
// them. Whole frames (a new size, placement or opacity, an expose) are
// drawn into a frame store kept only through an animation; between them each changed area
// is drawn into an image of its own and only that is sent. Changes to the view are picked
// up at the end of the main-loop pass that made them, so a burst of changes costs one
// redraw.
//
// Translucency needs a compositing manager. Without one the window is cut to the opaque
// part of what it shows (X Shape), drawn fully opaque while the view shows at all, and
// while the view is transparent it shows nothing: an input-only stand-in of the same frame
// then takes the pointer, since an empty window shape also takes away the window's input.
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
    void setPointerHandler(PanelPointerHandler* handler) override { pointerHandler_ = handler; }

    xcb_window_t windowId() const { return window_; }
    xcb_window_t hoverWindowId() const { return hoverWindow_; }
    // Whether an animation runs (tests, measurements).
    bool isAnimating() const { return animator_.running(); }

  private:
    void createWindow(const Rect& contentRect);
    void createHoverWindow();
    void nameWindow(xcb_window_t window, bool withClass);
    bool composited() const { return argb_ && compositor_.active(); }
    void compositorChanged();
    static gboolean settleForCompositor(gpointer self);
    // The view's opacity as the screen can show it.
    double shownAlpha() const;
    void updateOutline(const PixelBuffer& buffer, bool visible, bool all);
    void showHoverWindow(bool show);
    void raise();
    void watchOtherWindows();
    bool overlapsFrame(int x, int y, int width, int height) const;
    void otherWindowStacked();
    static gboolean restackNow(gpointer self);
    // The one window whose crossings count: the stand-in while it is mapped.
    xcb_window_t inputWindow() const { return hoverMapped_ ? hoverWindow_ : window_; }
    // Once the compositing manager's overlay takes the pointer over the frame, ours stands
    // in there; only while a manager runs, since only then can there be one.
    void lookForOverlay();
    // The same once the events of this main-loop pass are handled.
    void lookForOverlaySoon();
    void setPointerInside(bool inside);
    static gboolean followGrabbedPointer(gpointer self);
    void refreshSpace();
    void applyFrame(const Rect& frame);
    // The current pixel frame, sent to the server again.
    void sendGeometry(xcb_window_t window);
    // After the last frame of an animation: memory held for larger frames goes back.
    void settleMemory();
    bool onEvent(const xcb_generic_event_t* event);
    bool needsRedraw() const;
    void redraw();
    // Draws the whole window into the frame store and sends it.
    void drawWhole(bool visible);
    // Without translucency every frame, also one that shows only the top of the view while
    // the panel grows or shrinks, is cut to the rounded outline: its lower corners take
    // the view's own.
    void cutToViewCorners(const PixelBuffer& buffer);


    XConnection& x_;
    XScreenList& screens_;
    View& view_;

    xcb_window_t window_ = XCB_NONE;
    xcb_window_t hoverWindow_ = XCB_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    bool argb_ = false;
    xcb_visualtype_t* visual_ = nullptr;
    // Cached: converting a frame must not cost round trips in every animation step.
    GlobalSpace space_;
    Rect frame_;
    GlobalSpace::PixelRect pixels_{0, 0, 1, 1};
    bool mapped_ = false;
    bool hoverMapped_ = false;
    // What the pointer handler was last told, and where the pointer is as our windows'
    // crossings say.
    bool pointerInside_ = false;
    bool overWindow_ = false;
    bool overOverlay_ = false;
    // The bounding shape last sent: none (the whole window), empty, or the drawn outline.
    enum class Outline { Whole, Empty, Drawn } outline_ = Outline::Whole;
    std::int64_t lastRestackMicros_ = 0;

    std::optional<XFrameStore> store_;
    // The request after the last upload of the whole window (0 before the first).
    unsigned int wholeUploaded_ = 0;
    PanelCanvas canvas_;
    std::vector<RowInsets> viewCorners_;
    int viewCornersWidth_ = 0, viewCornersHeight_ = 0;

    // Runs only while another client's grab holds the pointer that was over the panel.
    SourceId grabFollower_;
    SourceId restackTimer_;
    SourceId settleTimer_;
    SourceId overlayLook_;
    std::size_t settlePass_ = 0;
    SourcePtr redrawSource_;
    XConnection::Subscription subscription_;
    XCompositorWatch compositor_;
    XOverlayStandIn overlay_;
    PanelPointerHandler* pointerHandler_ = nullptr;
    // Last: its steps reach everything above.
    PanelAnimator animator_;
};

}  // namespace lm
