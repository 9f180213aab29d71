#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace lm {

using Task = std::function<void()>;

// A block of work that can be cancelled before it runs; a cancelled item never runs.
class WorkItem {
  public:
    explicit WorkItem(Task task) : task_(std::move(task)) {}
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void perform() {
        if (!isCancelled() && task_)
            task_();
    }

  private:
    Task task_;
    std::atomic<bool> cancelled_{false};
};
using WorkItemPtr = std::shared_ptr<WorkItem>;

// The main thread's queue. Tasks run on the main thread in submission order (async) or
// at their deadline (asyncAfter). Both may be called from any thread.
class MainQueue {
  public:
    virtual ~MainQueue() = default;
    virtual void async(Task task) = 0;
    virtual void asyncAfter(double delaySeconds, Task task) = 0;
    void asyncAfter(double delaySeconds, const WorkItemPtr& item) {
        asyncAfter(delaySeconds, [item] { item->perform(); });
    }
};

// A repeating timer whose handler runs on the serial queue that made it. Nothing fires
// before resume(); after cancel() nothing fires again, and the handler is released.
class TimerSource {
  public:
    virtual ~TimerSource() = default;
    virtual void schedule(double firstDelaySeconds, double periodSeconds, double leewaySeconds) = 0;
    virtual void setEventHandler(Task handler) = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
};

// A serial queue: tasks run one at a time, in submission order, off the main thread.
class SerialQueue {
  public:
    virtual ~SerialQueue() = default;
    virtual void async(Task task) = 0;
    virtual std::unique_ptr<TimerSource> makeTimerSource() = 0;
};

// Makes serial queues; the label names the worker thread.
class QueueFactory {
  public:
    virtual ~QueueFactory() = default;
    virtual std::unique_ptr<SerialQueue> makeSerialQueue(const std::string& label) = 0;
};

}  // namespace lm
