#include "platform/linux/dbus/SessionBus.h"

#include <glib.h>

namespace lm {

std::string sessionBusAddress(const Environment& environment) {
    if (auto address = environment.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return *address;
    if (auto runtime = environment.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        const std::string socket = *runtime + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS))
            return "unix:path=" + socket;
    }
    return "";
}

}  // namespace lm
