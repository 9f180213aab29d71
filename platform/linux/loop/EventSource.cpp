#include "platform/linux/loop/EventSource.h"

#include <new>
#include <utility>

namespace lm {
namespace {

struct HookedSource {
    GSource base;
    EventSourceHooks hooks;
};

EventSourceHooks& hooksOf(GSource* source) {
    return reinterpret_cast<HookedSource*>(source)->hooks;
}

gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    const auto& hook = hooksOf(source).prepare;
    return hook && hook();
}

gboolean check(GSource* source) {
    const auto& hook = hooksOf(source).check;
    return hook && hook();
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    if (const auto& hook = hooksOf(source).dispatch)
        hook();
    return G_SOURCE_CONTINUE;
}

// GLib frees the memory of the source itself; the hooks inside it are ours to destroy.
void finalize(GSource* source) {
    hooksOf(source).~EventSourceHooks();
}

GSourceFuncs kFuncs = {&prepare, &check, &dispatch, &finalize, nullptr, nullptr};

}  // namespace

SourcePtr attachEventSource(const char* name, gint priority, EventSourceHooks hooks,
                            GMainContext* context) {
    GSource* raw = g_source_new(&kFuncs, sizeof(HookedSource));
    new (&reinterpret_cast<HookedSource*>(raw)->hooks) EventSourceHooks(std::move(hooks));
    g_source_set_name(raw, name);
    g_source_set_priority(raw, priority);
    SourcePtr source(raw);
    g_source_attach(raw, context);
    return source;
}

}  // namespace lm
