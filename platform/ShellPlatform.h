#pragma once

#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/HotKeyService.h"
#include "platform/LoginService.h"
#include "platform/StatusItem.h"

namespace lm {

// How the application names itself to the desktop.
struct ShellIdentity {
    std::string id;              // tray item id and file names
    std::string iconName;        // the application's icon (About panel, window lists)
    std::string symbolIconName;  // the tray symbol, looked up in our own icons as well
    LoginEntry loginEntry;
    std::string appId;              // the desktop file's id, as desktop services know the program
    std::string hotKeyDescription;  // what the hot key does, where the desktop lists it
};

// The desktop services around the HUD on a running application: tray, hot keys, launch at
// login and dialogs. Each accessor may return null when the desktop lacks the service.
class ShellPlatform {
  public:
    virtual ~ShellPlatform() = default;
    virtual StatusBar* statusBar() = 0;
    virtual HotKeyService* hotKeys() = 0;
    virtual LoginService* login() = 0;
    virtual Dialogs* dialogs() = 0;
};


}  // namespace lm
