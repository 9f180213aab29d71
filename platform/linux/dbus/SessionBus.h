#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/linux/GLibHandles.h"

namespace lm {

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the user bus socket under
// $XDG_RUNTIME_DIR when it exists; empty when there is none. Never GDBus's fallback of
// starting a bus daemon through dbus-launch, which would leave a stray daemon behind.
std::string sessionBusAddress(const Environment& environment);

// The session bus, connected in the background: a bus that accepts the connection but never
// answers (a frozen daemon) must not hold up the HUD and the hot key. Everything in the
// process that speaks on the bus (the one-instance claim, the tray) shares one connection,
// so a start waits for one handshake, not one per user.
class SessionBus : public std::enable_shared_from_this<SessionBus> {
  public:
    // The process's connection: made by the first caller, shared while anyone holds it.
    static std::shared_ptr<SessionBus> shared(const Environment& environment);

    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Runs `ready` on the main loop once the bus has answered, with its connection, or with
    // null when there is no bus or it refused us (at once when that is already known). On a
    // bus that never answers it never runs.
    void whenConnected(std::function<void(GDBusConnection*)> ready);

  private:
    void connect(const std::string& address);
    void settle(GDBusConnection* connection);
    static void onConnected(GObject*, GAsyncResult* result, gpointer data);

    ObjectPtr<GCancellable> cancellable_;
    ObjectPtr<GDBusConnection> connection_;
    bool settled_ = false;
    std::vector<std::function<void(GDBusConnection*)>> waiting_;
};

}  // namespace lm
