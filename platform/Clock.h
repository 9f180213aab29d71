#pragma once

namespace lm {

// Monotonic seconds that do not advance while the machine sleeps.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double uptimeSeconds() const = 0;
};

// The process's real clock (stateless; shared by everyone who needs real time).
const Clock& systemClock();

}  // namespace lm
