#include "app/LoginCheckMode.h"

#include <cstdlib>
#include <string>

#include "app/LoginItem.h"
#include "app/Modes.h"

namespace lm {

int loginItemCheck(bool registerItem, LoginService& service, const std::string& bundlePath,
                   TextSink& out) {
    bool written = out.write("Status vorher: " + LoginItem::statusText(service.status()) +
                             "\nBundle: " + bundlePath + "\n");
    if (!registerItem)
        return outputStatus(written, 0);
    if (Result<> registered = LoginItem::set(service, true); !registered) {
        const Error& why = registered.failure();
        written &= out.write("register() fehlgeschlagen: " + why.message + "\nNSDomain: " +
                             why.domain + " code " + std::to_string(why.code) + "\n");
        return outputStatus(written, 1);
    }
    written &= out.write(
        "register() erfolgreich \u2013 Status: " + LoginItem::statusText(service.status()) + "\n");
    (void)LoginItem::set(service, false);
    written &=
        out.write("wieder entfernt, Status: " + LoginItem::statusText(service.status()) + "\n");
    return outputStatus(written, 0);
}

void runLoginItemCheck(bool registerItem, const System& system) {
    std::unique_ptr<LoginService> service = system.loginService(LoginItem::entry());
    std::exit(loginItemCheck(registerItem, *service, system.executablePath(), system.out));
}

}  // namespace lm
