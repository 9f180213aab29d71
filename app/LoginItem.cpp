#include "app/LoginItem.h"

namespace lm::LoginItem {

Result<> set(LoginService& service, bool enabled) {
    return enabled ? service.registerApp() : service.unregisterApp();
}

std::string statusText(AutostartState state) {
    switch (state) {
        case AutostartState::NoEntry:
            return "nicht registriert";
        case AutostartState::Enabled:
            return "aktiv";
        case AutostartState::Disabled:
            return "deaktiviert (Autostart-Eintrag abgeschaltet)";
        case AutostartState::ProgramMissing:
            return "Programm nicht gefunden (Autostart-Eintrag zeigt ins Leere)";
    }
    return "unbekannt";
}

LoginEntry entry() {
    return {"ledgemeter", "Ledge Meter", "ledgemeter"};
}

}  // namespace lm::LoginItem
