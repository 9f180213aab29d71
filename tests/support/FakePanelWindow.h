#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/PanelWindow.h"
#include "platform/View.h"

namespace lm::test {

// A panel that records frames and animations. Animations do not move anything until the
// test finishes them; finishing jumps to the end state and runs the completion.
class FakePanelWindow final : public PanelWindow {
  public:
    struct Animation {
        Rect from;
        Rect to;
        double viewAlpha = 0;
        double duration = 0;
        TimingCurve curve = TimingCurve::EaseOut;
        std::function<void()> completion;
        bool finished = false;
        double at = 0;  // when it started, by clock
    };
    struct FrameSet {
        Rect frame;
        bool display = false;
        friend bool operator==(const FrameSet&, const FrameSet&) = default;
    };

    FakePanelWindow(const Rect& frame, View& view) : frame_(frame), view_(view) {}

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override {
        frameSets.push_back({frame, display});
        moveTo(frame);
    }
    bool isVisible() const override { return visible_; }
    void orderFrontRegardless() override {
        visible_ = true;
        ++ordersFront;
    }
    void orderOut() override {
        visible_ = false;
        ++ordersOut;
    }
    void animate(const Rect& toFrame, double toViewAlpha, double duration, TimingCurve curve,
                 std::function<void()> completion) override {
        const double at = clock ? clock() : 0;
        animations.push_back(
            {frame_, toFrame, toViewAlpha, duration, curve, std::move(completion), false, at});
    }
    void setPointerHandler(PanelPointerHandler* handler) override { handler_ = handler; }
    PanelPointerHandler* pointerHandler() const { return handler_; }

    // Ends animation i as the window system would: frame and opacity at their targets, then
    // the completion.
    void finish(std::size_t i) {
        Animation& a = animations.at(i);
        if (a.finished)
            return;
        a.finished = true;
        moveTo(a.to);
        view_.setAlphaValue(a.viewAlpha);
        auto completion = a.completion;
        if (completion)
            completion();
    }
    void finishAll() {
        for (std::size_t i = 0; i < animations.size(); ++i)
            finish(i);
    }
    std::size_t unfinished() const {
        std::size_t n = 0;
        for (const Animation& a : animations)
            n += a.finished ? 0 : 1;
        return n;
    }

    std::function<double()> clock;  // stamps animations when set
    std::vector<FrameSet> frameSets;
    std::vector<Animation> animations;
    int ordersFront = 0;
    int ordersOut = 0;

  private:
    void moveTo(const Rect& frame) { frame_ = frame; }

    Rect frame_;
    View& view_;
    bool visible_ = false;
    PanelPointerHandler* handler_ = nullptr;
};

// The pointer where the test puts it.
class FakePointer final : public PointerLocation {
  public:
    Point mouseLocation() const override { return location; }
    Point location{-1000, -1000};
};

}  // namespace lm::test
