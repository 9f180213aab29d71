#pragma once

#include <glib.h>

#include <functional>

#include "platform/linux/GLibHandles.h"

namespace lm {

// What a custom main-loop source does. Every hook runs on the thread of the loop that
// owns the context. An absent prepare or check hook means "not ready by itself": the
// source then wakes through its ready time or its file descriptors alone.
struct EventSourceHooks {
    // Before the loop polls: whether the source is ready already (no poll timeout of its own).
    std::function<bool()> prepare;
    // After the loop polled: whether the source is ready now.
    std::function<bool()> check;
    std::function<void()> dispatch;
};

// A source that calls the hooks, attached to `context` (nullptr: the default context) and
// destroyed with the handle. The hooks live as long as the source does. With a descriptor
// (`fd` >= 0, not owned) the loop also polls it for input, errors and hang-up, and
// polledEvents() tells the hooks what that poll found.
SourcePtr attachEventSource(const char* name, gint priority, EventSourceHooks hooks,
                            GMainContext* context = nullptr, int fd = -1);

// What the loop's last poll found on the source's descriptor; nothing without one.
GIOCondition polledEvents(GSource* source);

}  // namespace lm
