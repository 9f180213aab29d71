#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/HotKeyService.h"

namespace lm {

// The trigger text of the XDG shortcuts convention for a classic key code and modifier bits:
// 45 with Option-Command is "ALT+LOGO+n". Empty for a key no combination of the program uses.
std::string portalTrigger(std::uint32_t keyCode, std::uint32_t modifiers);

// Where the portal puts the Request object of a call that passed `token` as its handle_token,
// made by the connection with the unique name `uniqueName` (":1.42" gives .../1_42/token).
// Knowing it before the call lets the answer be awaited without a race.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token);

// A portal Request's Response signal (body "(ua{sv})"), read.
struct PortalResponse {
    // 0 granted; 1 the user cancelled; 2 (and whatever a malformed answer says) ended otherwise.
    std::uint32_t code = 2;
    std::optional<std::string> sessionHandle;
    struct Shortcut {
        std::string id;
        std::string trigger;  // the portal's human text ("Alt+Super+N"); empty when it gave none
    };
    std::vector<Shortcut> shortcuts;
};
PortalResponse parsePortalResponse(GVariant* body);

struct PortalShortcutConfig {
    std::string appId;        // the desktop file's id, by which the portal remembers the binding
    std::string shortcutId;   // stable across runs: the user's binding is stored under it
    std::string description;  // what the portal shows the user
    const Environment* environment = &processEnvironment();
};

// Hot keys through the org.freedesktop.portal.GlobalShortcuts portal, for sessions where no
// client may grab a key itself. Registering starts the conversation with the portal in the
// background and succeeds at once; where the portal is absent or refuses, no key does
// anything and one diagnostic line says so. A binding the portal already holds for the
// application (the user's own choice) is kept, never proposed over.
std::unique_ptr<HotKeyService> makePortalHotKeyService(PortalShortcutConfig config);

}  // namespace lm
