#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/StatusItem.h"

namespace lm {

struct TrayConfig {
    // The StatusNotifierItem Id: a stable, machine-readable name of the application.
    std::string id;
    // Folder holding our own icon theme (hicolor/...); empty when the icons are installed
    // where every desktop looks.
    std::string iconThemePath;
    // Where the session bus's address is looked up.
    const Environment* environment = &processEnvironment();
    // Hears, as a warning, when nobody can show the items: no session bus, or no tray host
    // on it.
    Log* log = &systemLog();
};

// The tray of the session bus: StatusNotifierItem items with com.canonical.dbusmenu menus.
// Without a session bus the items exist but nobody sees them; the bus is connected in the
// background and the items appear once it answers, or once a tray host starts on it.
// `queue` paces the registrations.
std::unique_ptr<StatusBar> makeTrayStatusBar(TrayConfig config, MainQueue& queue);

// Where the item's method table and its introspection data disagree; empty when they agree.
std::vector<std::string> trayMethodTableMismatches();

}  // namespace lm
