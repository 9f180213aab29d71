#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/HotKeyService.h"

namespace lm {

// The trigger text of the XDG shortcuts convention for a combination: the modifiers in a fixed
// order, then the keysym name ("n" with Alt and Super is "ALT+LOGO+n").
std::string portalTrigger(const KeyCombination& combination);

// Where the portal puts the Request object of a call that passed `token` as its handle_token,
// made by the connection with the unique name `uniqueName` (":1.42" gives .../1_42/token).
// Knowing it before the call lets the answer be awaited without a race.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token);

// Whether `handle`, the object path a portal call returned, can be the Request that
// answers it: the portals place every Request below .../desktop/request/ (an older portal
// chooses the rest of the path itself).
bool isPortalRequestHandle(const std::string& handle);

// A portal Request's Response signal (body "(ua{sv})"), read.
struct PortalResponse {
    // 0 granted; 1 the user cancelled; 2 (and whatever a malformed answer says) ended otherwise.
    std::uint32_t code = 2;
    // Why the answer cannot be taken (a wrong signature, a result of the wrong type), one
    // line; empty when it can.
    std::string fault;
    std::optional<std::string> sessionHandle;
    struct Shortcut {
        std::string id;
        std::string trigger;  // the portal's human text ("Alt+Super+N"); empty when it gave none
    };
    std::vector<Shortcut> shortcuts;
    const Shortcut* find(const std::string& id) const;
};
PortalResponse parsePortalResponse(GVariant* body);

// Whether an Activated signal's body names the shortcut `shortcutId` of our session
// `session`: another session's activation (another program's, or an older one of ours) is
// not a press of our key.
bool isOurActivation(GVariant* body, const std::string& session, const std::string& shortcutId);

struct PortalShortcutConfig {
    std::string appId;        // the desktop file's id, by which the portal remembers the binding
    std::string shortcutId;   // stable across runs: the user's binding is stored under it
    std::string description;  // what the portal shows the user
    const Environment* environment = &processEnvironment();
    // Paces the waits for the portal's answers; without a queue they are not bounded.
    MainQueue* queue = nullptr;
};

// Hot keys through the org.freedesktop.portal.GlobalShortcuts portal, for sessions where no
// client may grab a key itself. Binding starts the conversation with the portal in the
// background and succeeds at once (without a session bus it fails); where the portal is
// absent, refuses, answers nonsense or does not answer in time, no key does anything and one
// diagnostic line says so. A binding the portal already holds for the application (the
// user's own choice) is kept, never proposed over. The key counts as bound only while the
// portal that bound it is on the bus; a portal that comes back (restarted) is asked again.
// The portal session holds one combination at a time.
std::unique_ptr<HotKeyService> makePortalHotKeyService(PortalShortcutConfig config);

}  // namespace lm
