#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Environment.h"
#include "platform/Log.h"

namespace lm {

// What another start of the program asks the running instance to do.
enum class RemoteCommand { ToggleHud, TogglePin, Quit };

// The rule that one instance runs per user session, and the door through which other starts
// reach it: a well-known name on the session bus, or a lock file when there is no bus.
class InstanceClaim {
  public:
    enum class Outcome { First, AlreadyRunning };
    virtual ~InstanceClaim() = default;

    // Asks once, from the main loop. `decided` is called exactly once on the main loop (it may
    // be before claim returns); as the first instance `command` then receives every remote
    // command until the claim is destroyed. A bus that never answers does not hold the start
    // up: after a short wait the lock file decides.
    virtual void claim(std::function<void(Outcome)> decided,
                       std::function<void(RemoteCommand)> command) = 0;
};

// `log` warns once why the lock file cannot keep the rule, when it cannot.
std::unique_ptr<InstanceClaim> makeInstanceClaim(const Environment& environment,
                                                 Log& log = systemLog());

// Sends a command to the running instance and waits for its answer, a few seconds at most
// for the bus and the answer together. `error` receives the text of a Failed as it came,
// or the type of a BadReply.
enum class RemoteResult {
    Delivered,
    NotRunning,
    NoBus,      // no session bus, or it refused the connection
    BusSilent,  // the bus took the connection and did not answer
    NoAnswer,   // the name's owner did not answer
    BadReply,   // the name's owner answered with something else than an empty reply
    Failed,     // the name's owner or the bus answered with an error
};
RemoteResult sendRemoteCommand(const Environment& environment, RemoteCommand command,
                               std::string& error);

}  // namespace lm
