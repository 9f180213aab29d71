#include "app/LoginCheckMode.h"

#include <cstdlib>
#include <iostream>

#include "app/LoginItem.h"
#include "app/Modes.h"

namespace lm {

int loginItemCheck(bool registerItem, LoginService& service, const std::string& bundlePath,
                   std::ostream& out) {
    out << "Status vorher: " << LoginItem::statusText(service.status()) << '\n';
    out << "Bundle: " << bundlePath << '\n';
    if (!registerItem)
        return outputStatus(out, 0);
    if (std::optional<LoginError> error = LoginItem::set(service, true)) {
        out << "register() fehlgeschlagen: " << error->message << '\n';
        out << "NSDomain: " << error->domain << " code " << error->code << '\n';
        return outputStatus(out, 0);
    }
    out << "register() erfolgreich \u2013 Status: " << LoginItem::statusText(service.status())
        << '\n';
    (void)LoginItem::set(service, false);
    out << "wieder entfernt, Status: " << LoginItem::statusText(service.status()) << '\n';
    return outputStatus(out, 0);
}

void runLoginItemCheck(bool registerItem) {
    std::unique_ptr<LoginService> service = makeLoginService(LoginItem::entry());
    int status = loginItemCheck(registerItem, *service, mainBundlePath(), std::cout);
    std::cout.flush();
    std::exit(status);
}

}  // namespace lm
