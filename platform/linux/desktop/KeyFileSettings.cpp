#include "platform/linux/desktop/KeyFileSettings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "platform/linux/GLibHandles.h"

namespace lm {

namespace {

constexpr const char* kGroup = "ledgemeter";

// The file's contents, or null when it is missing, unreadable or not a key file.
KeyFilePtr load(const std::string& path) {
    KeyFilePtr file(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &raw)) {
        ErrorPtr error(raw);
        return nullptr;
    }
    return file;
}

}  // namespace

KeyFileSettings::KeyFileSettings(std::string configRoot)
    : directory_(std::move(configRoot) + "/ledgemeter"), file_(directory_ + "/settings.ini") {}

std::optional<bool> KeyFileSettings::boolForKey(const std::string& key) const {
    KeyFilePtr file = load(file_);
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
    KeyFilePtr file = load(file_);
    // A corrupt file is replaced rather than kept forever unusable.
    if (!file)
        file.reset(g_key_file_new());
    g_key_file_set_boolean(file.get(), kGroup, key.c_str(), value ? TRUE : FALSE);
    if (g_mkdir_with_parents(directory_.c_str(), 0700) != 0)
        return false;
    GError* raw = nullptr;
    // g_key_file_save_to_file writes a temporary file and renames it over the old one.
    if (!g_key_file_save_to_file(file.get(), file_.c_str(), &raw)) {
        ErrorPtr error(raw);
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
