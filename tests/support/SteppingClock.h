#pragma once

#include "platform/Clock.h"

namespace lm::test {

// A clock that stands still until a test moves it.
class SteppingClock final : public Clock {
  public:
    explicit SteppingClock(double start = 1000) : now_(start) {}
    double uptimeSeconds() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }
    void set(double seconds) { now_ = seconds; }

  private:
    double now_;
};

}  // namespace lm::test
