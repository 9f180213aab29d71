#include "platform/linux/desktop/KeyFileSettings.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstring>
#include <span>

#include "platform/Files.h"
#include "platform/linux/desktop/ConfigFile.h"
#include "platform/linux/GLibHandles.h"

namespace lm {

namespace {

using linux_platform::ConfigText;

constexpr const char* kGroup = "ledgemeter";

// The parsed file, or null when the text is not a key file.
KeyFilePtr parse(const std::string& text) {
    KeyFilePtr file(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS,
                                   &raw)) {
        ErrorPtr error(raw);
        return nullptr;
    }
    return file;
}

}  // namespace

KeyFileSettings::KeyFileSettings(std::string configRoot, TextSink& diagnostics)
    : directory_(std::move(configRoot) + "/ledgemeter"),
      file_(directory_ + "/settings.ini"),
      diagnostics_(diagnostics) {}

void KeyFileSettings::tell(const std::string& line) const {
    if (told_.insert(line).second)
        diagnostics_.write("ledgemeter: " + line + "\n");
}

std::optional<bool> KeyFileSettings::boolForKey(const std::string& key) const {
    const ConfigText read = linux_platform::readConfigFile(file_);
    if (read.status != ConfigText::Status::read) {
        if (!read.reason.empty())
            tell("settings ignored: " + read.reason);
        return std::nullopt;
    }
    KeyFilePtr file = parse(read.text);
    if (!file)
        return std::nullopt;
    GError* raw = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), kGroup, key.c_str(), &raw);
    if (raw) {
        ErrorPtr error(raw);
        return std::nullopt;
    }
    return value != FALSE;
}

bool KeyFileSettings::setBool(const std::string& key, bool value) {
    const ConfigText read = linux_platform::readConfigFile(file_);
    // What could not be read may hold anything; it is left as it is.
    if (read.status == ConfigText::Status::unreadable) {
        tell("setting not saved: " + read.reason);
        return false;
    }
    KeyFilePtr file = read.status == ConfigText::Status::read ? parse(read.text) : nullptr;
    // A corrupt or oversized file is replaced rather than kept forever unusable.
    if (!file)
        file.reset(g_key_file_new());
    g_key_file_set_boolean(file.get(), kGroup, key.c_str(), value ? TRUE : FALSE);
    if (g_mkdir_with_parents(directory_.c_str(), 0700) != 0) {
        tell("setting not saved: " + directory_ + ": " + std::strerror(errno));
        return false;
    }
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.get());
    if (std::optional<std::string> failure =
            systemFileWriter()->write(file_, std::span(bytes, length))) {
        tell("setting not saved: " + *failure);
        return false;
    }
    return true;
}

std::string userConfigRoot(const Environment& environment) {
    if (auto xdg = environment.get("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return *xdg;
    if (auto home = environment.get("HOME"); home && !home->empty())
        return *home + "/.config";
    return std::string(g_get_home_dir()) + "/.config";
}

}  // namespace lm
