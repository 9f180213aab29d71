#include "platform/linux/desktop/XdgAutostart.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/linux/desktop/ConfigFile.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/GlibPtr.h"
#include "platform/linux/desktop/KeyFileSettings.h"

namespace lm {

namespace {

constexpr const char* kGroup = "Desktop Entry";

LoginError fromGError(const GError* e) {
    return {e->message ? e->message : "", g_quark_to_string(e->domain), e->code};
}

LoginError fromErrno(int err, const std::string& what) {
    glib::Error e(g_error_new(G_FILE_ERROR, g_file_error_from_errno(err), "%s: %s", what.c_str(),
                              g_strerror(err)));
    return fromGError(e.get());
}

bool programExists(const std::string& program) {
    if (program.empty())
        return false;
    if (program.find('/') != std::string::npos)
        return g_file_test(program.c_str(), G_FILE_TEST_IS_REGULAR) &&
               g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE);
    glib::String found(g_find_program_in_path(program.c_str()));
    return found != nullptr;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string configHome, LoginEntry entry, std::string executable,
                           TextSink& diagnostics)
    : configHome_(std::move(configHome)),
      entry_(std::move(entry)),
      executable_(std::move(executable)),
      diagnostics_(diagnostics) {}

std::string XdgAutostart::entryPath() const {
    return configHome_ + "/autostart/" + entry_.id + ".desktop";
}

int XdgAutostart::status() const {
    const linux_platform::ConfigText read = linux_platform::readConfigFile(entryPath());
    if (read.status == linux_platform::ConfigText::Status::missing)
        return 0;
    // An entry nobody can read starts nothing; a FIFO or a huge file there is not read at all.
    if (read.status != linux_platform::ConfigText::Status::read) {
        diagnostics_.write("ledgemeter: autostart entry ignored: " + read.reason + "\n");
        return 3;
    }
    glib::KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), read.text.data(), read.text.size(),
                                   G_KEY_FILE_NONE, nullptr))
        return 3;
    auto boolean = [&](const char* key, bool fallback) {
        glib::ErrorSlot err;
        gboolean v = g_key_file_get_boolean(file.get(), kGroup, key, err.out());
        return err ? fallback : static_cast<bool>(v);
    };
    if (boolean("Hidden", false) || !boolean("X-GNOME-Autostart-enabled", true))
        return 2;
    glib::String exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
    if (!exec)
        return 3;
    std::optional<std::string> program = desktop::execProgram(exec.get());
    return program && programExists(*program) ? 1 : 3;
}

std::optional<LoginError> XdgAutostart::registerApp() {
    // An entry without a program would start nothing at the next login.
    if (executable_.empty())
        return fromErrno(ENOENT, "the running program cannot be found");
    const std::string dir = configHome_ + "/autostart";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
        const int err = errno;
        return fromErrno(err, "cannot create " + dir);
    }

    glib::KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kGroup, "Name", entry_.name.c_str());
    // set_string adds the file's own escaping (\\ for a backslash) on top of the quoting.
    g_key_file_set_string(file.get(), kGroup, "Exec",
                          desktop::quoteExecArgument(executable_).c_str());
    if (!entry_.iconName.empty())
        g_key_file_set_string(file.get(), kGroup, "Icon", entry_.iconName.c_str());
    g_key_file_set_boolean(file.get(), kGroup, "Terminal", FALSE);
    g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);

    gsize length = 0;
    glib::String data(g_key_file_to_data(file.get(), &length, nullptr));
    glib::ErrorSlot err;
    // Written to a temporary file and renamed over the entry: never half an entry.
    if (!g_file_set_contents(entryPath().c_str(), data.get(), static_cast<gssize>(length),
                             err.out()))
        return fromGError(err.get());
    return std::nullopt;
}

std::optional<LoginError> XdgAutostart::unregisterApp() {
    const std::string path = entryPath();
    if (g_unlink(path.c_str()) != 0) {
        const int err = errno;
        if (err != ENOENT)
            return fromErrno(err, "cannot remove " + path);
    }
    return std::nullopt;
}

std::unique_ptr<LoginService> makeLoginService(const LoginEntry& entry) {
    return std::make_unique<XdgAutostart>(userConfigRoot(processEnvironment()), entry,
                                          mainBundlePath());
}

std::string executableFromLink(const std::string& target) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted) &&
        !g_file_test(target.c_str(), G_FILE_TEST_EXISTS))
        return target.substr(0, target.size() - kDeleted.size());
    return target;
}

std::string mainBundlePath() {
    glib::String target(g_file_read_link("/proc/self/exe", nullptr));
    return target ? executableFromLink(target.get()) : std::string();
}

}  // namespace lm
