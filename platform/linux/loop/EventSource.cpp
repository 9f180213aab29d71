#include "platform/linux/loop/EventSource.h"

#include <new>
#include <utility>

namespace lm {
namespace {

struct HookedSource {
    GSource base;
    EventSourceHooks hooks;
    gpointer fdTag;
};

HookedSource& hooked(GSource* source) {
    return *reinterpret_cast<HookedSource*>(source);
}

EventSourceHooks& hooksOf(GSource* source) {
    return hooked(source).hooks;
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
                            GMainContext* context, int fd) {
    GSource* raw = g_source_new(&kFuncs, sizeof(HookedSource));
    new (&hooked(raw).hooks) EventSourceHooks(std::move(hooks));
    hooked(raw).fdTag =
        fd < 0 ? nullptr
               : g_source_add_unix_fd(raw, fd,
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP));
    g_source_set_name(raw, name);
    g_source_set_priority(raw, priority);
    SourcePtr source(raw);
    g_source_attach(raw, context);
    return source;
}

GIOCondition polledEvents(GSource* source) {
    gpointer tag = hooked(source).fdTag;
    return tag ? g_source_query_unix_fd(source, tag) : static_cast<GIOCondition>(0);
}

}  // namespace lm
