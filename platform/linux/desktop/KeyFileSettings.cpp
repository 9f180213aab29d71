#include "platform/linux/desktop/KeyFileSettings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/GlibPtr.h"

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

KeyFileSettings::~KeyFileSettings() {
    setChangedHandler({});
}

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
    return update([&](GKeyFile* file) {
        g_key_file_set_boolean(file, kGroup, key.c_str(), value ? TRUE : FALSE);
        return true;
    });
}

std::optional<std::string> KeyFileSettings::stringForKey(const std::string& key) const {
    KeyFilePtr file = load(file_);
    if (!file)
        return std::nullopt;
    GCharPtr value(g_key_file_get_string(file.get(), kGroup, key.c_str(), nullptr));
    if (!value)
        return std::nullopt;
    return std::string(value.get());
}

bool KeyFileSettings::setString(const std::string& key, const std::string& value) {
    return update([&](GKeyFile* file) {
        g_key_file_set_string(file, kGroup, key.c_str(), value.c_str());
        return true;
    });
}

bool KeyFileSettings::removeKey(const std::string& key) {
    if (!stringForKey(key))
        return true;
    return update([&](GKeyFile* file) {
        return g_key_file_remove_key(file, kGroup, key.c_str(), nullptr) != FALSE;
    });
}

bool KeyFileSettings::update(const std::function<bool(GKeyFile*)>& change) {
    KeyFilePtr file = load(file_);
    // A corrupt file is replaced rather than kept forever unusable.
    if (!file)
        file.reset(g_key_file_new());
    if (!change(file.get()))
        return true;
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

void KeyFileSettings::setChangedHandler(std::function<void()> handler) {
    changed_ = std::move(handler);
    if (!changed_) {
        if (monitor_) {
            g_signal_handler_disconnect(monitor_.get(), monitorHandler_);
            g_file_monitor_cancel(monitor_.get());
        }
        monitor_.reset();
        return;
    }
    if (monitor_)
        return;
    glib::Object<GFile> file(g_file_new_for_path(file_.c_str()));
    // WATCH_MOVES reports the atomic save (a rename onto the file) as one event.
    monitor_.reset(g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (monitor_)
        monitorHandler_ = g_signal_connect(monitor_.get(), "changed",
                                           G_CALLBACK(&KeyFileSettings::onFileChanged), this);
}

void KeyFileSettings::onFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                                    gpointer self) {
    switch (event) {
        case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
        case G_FILE_MONITOR_EVENT_RENAMED:
            break;
        default:
            return;
    }
    auto* settings = static_cast<KeyFileSettings*>(self);
    if (settings->changed_)
        settings->changed_();
}

std::unique_ptr<Settings> makeUserSettings(const Environment& environment) {
    return std::make_unique<KeyFileSettings>(userConfigRoot(environment));
}

std::string userConfigRoot(const Environment& environment) {
    if (auto xdg = environment.get("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return *xdg;
    if (auto home = environment.get("HOME"); home && !home->empty())
        return *home + "/.config";
    return std::string(g_get_home_dir()) + "/.config";
}

}  // namespace lm
