#pragma once

#include <functional>
#include <optional>

#include "platform/Screens.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/x11/ScreenLayout.h"

namespace lm {

// The compositor's outputs in global points. A Wayland session names no primary output: the
// built-in panel (where a notch can be) comes first, else the leftmost output. One
// hot-plug or mode change calls the screens-changed handler once, after the burst of output
// events it brings.
class WaylandScreenList final : public ScreenList {
  public:
    WaylandScreenList(WaylandConnection& connection, std::optional<Size> notch);
    ~WaylandScreenList() override;

    std::vector<ScreenInfo> screens() const override;
    void setScreensChangedHandler(std::function<void()> handler) override;
    // A new notch size reaches the handlers like an output change.
    void setNotch(std::optional<Size> notch);
    // Called first on every change, for the panel: an output it was on may be gone while the
    // frames in global points stay the same (the next output takes the first one's place).
    void setPanelHandler(std::function<void()> handler) { panelHandler_ = std::move(handler); }

    // The output showing `frame` (the one holding its centre, else the first), or null
    // when there is none; its logical rectangle in global points goes to `area`.
    WaylandOutput* outputFor(const Rect& frame, Rect& area) const;

  private:
    std::vector<MonitorPixels> monitors(std::vector<const WaylandOutput*>* order) const;
    static gboolean notifyNow(gpointer self);
    void scheduleNotify();

    WaylandConnection& connection_;
    std::optional<Size> notch_;
    std::function<void()> handler_;
    std::function<void()> panelHandler_;
    SourceId pending_;
};

}  // namespace lm
