#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/Screens.h"

namespace lm::test {

// A screen list the test sets; change() also sends the screen-change notification.
class FakeScreens final : public ScreenList {
  public:
    explicit FakeScreens(std::vector<ScreenInfo> screens = {}) : screens_(std::move(screens)) {}

    std::vector<ScreenInfo> screens() const override { return screens_; }
    void setScreensChangedHandler(std::function<void()> handler) override {
        handler_ = std::move(handler);
    }

    bool hasHandler() const { return static_cast<bool>(handler_); }
    void change(std::vector<ScreenInfo> screens) {
        screens_ = std::move(screens);
        if (handler_)
            handler_();
    }

  private:
    std::vector<ScreenInfo> screens_;
    std::function<void()> handler_;
};

}  // namespace lm::test
