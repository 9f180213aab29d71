/*
 * Finds the session bus address, connects to it asynchronously and hands the outcome to whoever
 * waits for it. An attempt ends in settle, with a connection or with null, which stores the
 * outcome and runs the queued callbacks in the order they came. Later callers are answered
 * straight from the stored outcome.
 */
#include "platform/linux/dbus/SessionBus.h"

#include <utility>

#include "platform/linux/dbus/BurstTrim.h"

namespace lm {

std::string sessionBusAddress(const Environment& environment) {
    if (auto address = environment.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return *address;
    if (auto runtime = environment.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        // A runtime folder of /run/user/1000 gives the address unix:path=/run/user/1000/bus,
        // provided that socket exists.
        const std::string socket = *runtime + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS))
            return "unix:path=" + socket;
    }
    return "";
}

std::shared_ptr<SessionBus> SessionBus::shared(const Environment& environment) {
    // Held weakly: the connection closes with its last user.
    static std::weak_ptr<SessionBus> current;
    // The environment counts only when a new connection is made; while one is held, callers get it
    // whatever environment they pass.
    if (auto bus = current.lock())
        return bus;
    auto bus = std::make_shared<SessionBus>();
    current = bus;
    const std::string address = sessionBusAddress(environment);
    if (address.empty()) {
        g_debug("no session bus: the tray icon has nobody to show it");
        bus->settle(nullptr);
    } else {
        bus->connect(address);
    }
    return bus;
}

SessionBus::SessionBus() : cancellable_(g_cancellable_new()) {}

SessionBus::~SessionBus() {
    g_cancellable_cancel(cancellable_.get());
}

void SessionBus::whenConnected(std::function<void(GDBusConnection*)> ready) {
    // The flag decides, not the pointer: a null connection can be the final answer too.
    if (settled_)
        ready(connection_.get());
    else
        waiting_.push_back(std::move(ready));
}

void SessionBus::connect(const std::string& address) {
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // The answer may come after this object is gone (a connect that finished just as it was
    // cancelled), or never on a frozen bus: the callback holds the object weakly.
    g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancellable_.get(),
                                      &SessionBus::onConnected,
                                      new std::weak_ptr<SessionBus>(weak_from_this()));
}

void SessionBus::onConnected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<SessionBus>> weak(static_cast<std::weak_ptr<SessionBus>*>(data));
    ErrorSlot error;
    // The result is finished before the owner is looked up, so a connection that arrives too late
    // is still released here.
    ObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_finish(result, error.out()));
    auto self = weak->lock();
    if (!self)
        return;
    if (!connection)
        g_debug("no session bus: %s", error ? error.get()->message : "no connection");
    self->settle(connection.get());
}

void SessionBus::settle(GDBusConnection* connection) {
    // Set before the callbacks run, so one that calls whenConnected again is answered at once
    // instead of being queued with nobody left to run it.
    settled_ = true;
    if (connection) {
        connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
        trimAfterBursts(connection);
    }
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& ready : waiting)
        ready(connection_.get());
}

}  // namespace lm
