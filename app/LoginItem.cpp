#include "app/LoginItem.h"

namespace lm::LoginItem {

std::optional<LoginError> set(LoginService& service, bool enabled) {
    return enabled ? service.registerApp() : service.unregisterApp();
}

std::string statusText(int status) {
    switch (status) {
        case 0:
            return "nicht registriert";
        case 1:
            return "aktiv";
        case 2:
            return "deaktiviert (Autostart-Eintrag abgeschaltet)";
        case 3:
            return "Programm nicht gefunden (Autostart-Eintrag zeigt ins Leere)";
        default:
            return "unbekannt";
    }
}

LoginEntry entry() {
    return {"ledgemeter", "Ledge Meter", "ledgemeter"};
}

}  // namespace lm::LoginItem
