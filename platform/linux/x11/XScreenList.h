#pragma once

#include <functional>
#include <optional>

#include "platform/Screens.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

// The monitors of an X screen through RandR. Any RandR change notification calls the
// screens-changed handler once, after the burst of notifications that one change brings.
class XScreenList final : public ScreenList {
  public:
    XScreenList(XConnection& x, std::optional<Size> notch);
    ~XScreenList() override;

    std::vector<ScreenInfo> screens() const override;
    void setScreensChangedHandler(std::function<void()> handler) override;
    // Moves (or removes) the notch; a change reaches the screens-changed handler like any
    // other change of the screens.
    void setNotch(std::optional<Size> notch);

    // The current mapping from X pixels to global points.
    GlobalSpace globalSpace() const;
    double backingScale() const;

  private:
    std::vector<MonitorPixels> monitors() const;
    std::optional<Rect> workArea() const;
    bool onEvent(const xcb_generic_event_t* event);
    void scheduleNotify();
    static gboolean notifyNow(gpointer self);

    XConnection& x_;
    std::optional<Size> notch_;
    std::function<void()> handler_;
    XConnection::Subscription subscription_;
    SourceId pending_;
};

}  // namespace lm
