#include "platform/linux/desktop/XdgAutostart.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include "platform/Files.h"
#include "platform/linux/desktop/ConfigFile.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/desktop/KeyFileSettings.h"
#include "platform/linux/desktop/SystemErrorText.h"

namespace lm {

namespace {

constexpr const char* kGroup = "Desktop Entry";

Error fromErrno(int err, const std::string& what) {
    return {what + ": " + systemErrorText(err), g_quark_to_string(G_FILE_ERROR),
            g_file_error_from_errno(err)};
}

bool programExists(const std::string& program) {
    if (program.empty())
        return false;
    if (program.find('/') != std::string::npos)
        return g_file_test(program.c_str(), G_FILE_TEST_IS_REGULAR) &&
               g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE);
    GCharPtr found(g_find_program_in_path(program.c_str()));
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

AutostartState XdgAutostart::status() const {
    const ConfigText read = readConfigFile(entryPath());
    if (read.status == ConfigText::Status::missing)
        return AutostartState::NoEntry;
    // An entry nobody can read starts nothing; a FIFO or a huge file there is not read at all.
    if (read.status != ConfigText::Status::read) {
        diagnostics_.write("ledgemeter: Autostart-Eintrag \u00fcbergangen: " + read.reason + "\n");
        return AutostartState::ProgramMissing;
    }
    KeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), read.text.data(), read.text.size(),
                                   G_KEY_FILE_NONE, nullptr))
        return AutostartState::ProgramMissing;
    auto boolean = [&](const char* key, bool fallback) {
        ErrorSlot err;
        gboolean v = g_key_file_get_boolean(file.get(), kGroup, key, err.out());
        return err ? fallback : static_cast<bool>(v);
    };
    if (boolean("Hidden", false) || !boolean("X-GNOME-Autostart-enabled", true))
        return AutostartState::Disabled;
    GCharPtr exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
    if (!exec)
        return AutostartState::ProgramMissing;
    std::optional<std::string> program = execProgram(exec.get());
    return program && programExists(*program) ? AutostartState::Enabled
                                              : AutostartState::ProgramMissing;
}

Result<> XdgAutostart::registerApp() {
    // An entry without a program would start nothing at the next login.
    if (executable_.empty())
        return fromErrno(ENOENT, "Das laufende Programm ist nicht zu finden");
    const std::string dir = configHome_ + "/autostart";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
        const int err = errno;
        return fromErrno(err, "Der Ordner " + dir + " l\u00e4sst sich nicht anlegen");
    }

    KeyFilePtr file(g_key_file_new());
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kGroup, "Name", entry_.name.c_str());
    // set_string adds the file's own escaping (\\ for a backslash) on top of the quoting.
    g_key_file_set_string(file.get(), kGroup, "Exec",
                          quoteExecArgument(executable_).c_str());
    if (!entry_.iconName.empty())
        g_key_file_set_string(file.get(), kGroup, "Icon", entry_.iconName.c_str());
    g_key_file_set_boolean(file.get(), kGroup, "Terminal", FALSE);
    g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);

    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    // Written to a temporary file and renamed over the entry: never half an entry. The
    // writer names the reason in German, where GLib's own message follows the locale.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.get());
    Result<> written = systemFileWriter()->write(entryPath(), std::span(bytes, length));
    if (!written)
        return Error{written.error(), g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED};
    return written;
}

Result<> XdgAutostart::unregisterApp() {
    const std::string path = entryPath();
    if (g_unlink(path.c_str()) != 0) {
        const int err = errno;
        if (err != ENOENT)
            return fromErrno(err, path + " l\u00e4sst sich nicht entfernen");
    }
    return {};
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
    GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
    return target ? executableFromLink(target.get()) : std::string();
}

}  // namespace lm
