#include "platform/linux/dbus/BurstTrim.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace lm {

namespace {

constexpr std::uint64_t kBurstMessages = 1000;
constexpr std::uint64_t kBurstBytes = 1 << 20;
constexpr guint kQuietMilliseconds = 1000;

// Shared by the filter (GDBus's thread) and the quiet check (the main loop).
struct Traffic {
    std::atomic<std::uint64_t> messages{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> watched{false};  // a quiet check runs
    std::uint64_t seen = 0;            // messages at its last look (main loop only)
};
using TrafficPtr = std::shared_ptr<Traffic>;

// Runs every second while the traffic goes on; trims once it has stopped.
gboolean checkQuiet(gpointer data) {
    Traffic& t = **static_cast<TrafficPtr*>(data);
    const std::uint64_t now = t.messages.load();
    if (now != t.seen) {
        t.seen = now;
        return G_SOURCE_CONTINUE;
    }
    malloc_trim(0);
    t.messages -= now;
    t.bytes = 0;
    t.seen = 0;
    t.watched = false;
    return G_SOURCE_REMOVE;
}

// Counts what comes in (what goes out is ours: small, and paced by the program) and starts
// the quiet check once a burst's worth has come.
GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                        gpointer data) {
    const TrafficPtr& traffic = *static_cast<TrafficPtr*>(data);
    if (!incoming)
        return message;
    const std::uint64_t messages = ++traffic->messages;
    std::uint64_t bytes = traffic->bytes;
    if (GVariant* body = g_dbus_message_get_body(message))
        bytes = traffic->bytes += g_variant_get_size(body);
    if ((messages >= kBurstMessages || bytes >= kBurstBytes) && !traffic->watched.exchange(true)) {
        // The timer belongs to the main loop.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer p) -> gboolean {
                g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, kQuietMilliseconds, checkQuiet,
                                   new TrafficPtr(*static_cast<TrafficPtr*>(p)),
                                   [](gpointer q) { delete static_cast<TrafficPtr*>(q); });
                return G_SOURCE_REMOVE;
            },
            new TrafficPtr(traffic), [](gpointer p) { delete static_cast<TrafficPtr*>(p); });
    }
    return message;
}

}  // namespace

void trimAfterBursts(GDBusConnection* connection) {
    if (!connection)
        return;
    // The filter may run on GDBus's thread after the connection is gone from the main
    // thread's view: the counters are freed only when GDBus says it is done with them.
    g_dbus_connection_add_filter(connection, onMessage, new TrafficPtr(std::make_shared<Traffic>()),
                                 [](gpointer p) { delete static_cast<TrafficPtr*>(p); });
}

}  // namespace lm
