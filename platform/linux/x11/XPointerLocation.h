#pragma once

#include "platform/PanelWindow.h"
#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XScreenList.h"

namespace lm {

// The pointer on the root window, in global points. One round trip per query.
class XPointerLocation final : public PointerLocation {
  public:
    XPointerLocation(XConnection& x, const XScreenList& screens) : x_(x), screens_(screens) {}
    Point mouseLocation() const override;

  private:
    XConnection& x_;
    const XScreenList& screens_;
};

}  // namespace lm
