#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Font.h"

namespace lm {

struct AlertContent {
    enum class Style { Warning, Informational, Critical };
    std::string messageText;
    std::string informativeText;
    Style style = Style::Warning;
    std::vector<std::string> buttons;  // the first is the default
};

struct AboutPanelOptions {
    std::string applicationName;
    std::string applicationVersion;
    std::string credits;
    FontDesc creditsFont;
};

// Alerts and the standard About panel. Nothing of the toolkit is loaded before the first
// dialog is shown.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows the alert and returns when a button is pressed: 1000 for the first button,
    // 1001 for the second, ...
    virtual int runModalAlert(const AlertContent& alert) = 0;
    // Shows the About panel (one panel; showing it again brings it back).
    virtual void orderFrontStandardAboutPanel(const AboutPanelOptions& options) = 0;
    // Brings the application's dialogs in front of other applications' windows.
    virtual void activateIgnoringOtherApps() = 0;
    // Ends every running modal alert at once (the application is ending); each run returns
    // as if the first button was pressed, and a later alert returns at once the same way.
    virtual void abortModal() = 0;
};

struct DialogsConfig {
    std::string applicationIconName;  // the default window icon, shown by the About panel
    std::string iconThemePath;        // where that icon is when not installed; may be empty
    std::string applicationName;      // the alerts' title and the dialogs' window class
};

std::unique_ptr<Dialogs> makeDialogs(DialogsConfig config);

}  // namespace lm
