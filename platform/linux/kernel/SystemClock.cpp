#include <time.h>

#include "platform/Clock.h"

namespace lm {
namespace {
class MonotonicRawClock final : public Clock {
  public:
    double uptimeSeconds() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
};
}  // namespace

const Clock& systemClock() {
    static const MonotonicRawClock clock;
    return clock;
}

}  // namespace lm
