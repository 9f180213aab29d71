#pragma once

#include <string>

#include "platform/Environment.h"

namespace lm {

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the user bus socket under
// $XDG_RUNTIME_DIR when it exists; empty when there is none. Never GDBus's fallback of
// starting a bus daemon through dbus-launch, which would leave a stray daemon behind.
std::string sessionBusAddress(const Environment& environment);

}  // namespace lm
