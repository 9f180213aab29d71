#pragma once

#include <memory>
#include <string>

#include "platform/Dispatch.h"

namespace lm {

// Serial queues, each on its own worker thread at lowered priority, named after the label.
// A worker with nothing to do blocks without a timeout. Timer leeway becomes the worker's
// timer slack so the kernel may coalesce its wake-ups with others. Destroying a queue drops
// the tasks it has not started and joins the worker; its timers then never fire again.
class ThreadQueueFactory final : public QueueFactory {
  public:
    std::unique_ptr<SerialQueue> makeSerialQueue(const std::string& label) override;
};

}  // namespace lm
