#include "platform/linux/desktop/KeyFileSettings.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstring>
#include <span>

#include "platform/Files.h"
#include "platform/linux/desktop/ConfigFile.h"
#include "platform/linux/desktop/SystemErrorText.h"
#include "platform/linux/GLibHandles.h"

namespace lm {

namespace {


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

KeyFileSettings::KeyFileSettings(std::string configRoot, Log& log)
    : directory_(std::move(configRoot) + "/ledgemeter"),
      file_(directory_ + "/settings.ini"),
      log_(log) {}

void KeyFileSettings::tell(const std::string& line) const {
    if (told_.insert(line).second)
        log_.warning(line);
}

KeyFileSettings::~KeyFileSettings() {
    setChangedHandler({});
}

KeyFilePtr KeyFileSettings::read() const {
    const ConfigText contents = readConfigFile(file_);
    if (contents.status != ConfigText::Status::read) {
        if (!contents.reason.empty())
            tell("Einstellungen \u00fcbergangen: " + contents.reason);
        return nullptr;
    }
    return parse(contents.text);
}

std::optional<bool> KeyFileSettings::boolForKey(const std::string& key) const {
    KeyFilePtr file = read();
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

std::optional<std::string> KeyFileSettings::stringForKey(const std::string& key) const {
    KeyFilePtr file = read();
    if (!file)
        return std::nullopt;
    GCharPtr value(g_key_file_get_string(file.get(), kGroup, key.c_str(), nullptr));
    if (!value)
        return std::nullopt;
    return std::string(value.get());
}

Result<> KeyFileSettings::setBool(const std::string& key, bool value) {
    return update([&](GKeyFile* file) {
        g_key_file_set_boolean(file, kGroup, key.c_str(), value ? TRUE : FALSE);
        return true;
    });
}

Result<> KeyFileSettings::setString(const std::string& key, const std::string& value) {
    return update([&](GKeyFile* file) {
        g_key_file_set_string(file, kGroup, key.c_str(), value.c_str());
        return true;
    });
}

Result<> KeyFileSettings::removeKey(const std::string& key) {
    // A file that cannot be read may hold the key: that is no success.
    return update([&](GKeyFile* file) {
        return g_key_file_remove_key(file, kGroup, key.c_str(), nullptr) != FALSE;
    });
}

Result<> KeyFileSettings::update(const std::function<bool(GKeyFile*)>& change) {
    // Told here, once, as well as returned: the caller may have nobody to tell it to (a
    // menu action).
    auto notSaved = [this](const std::string& reason) {
        Error error{"Einstellung nicht gespeichert: " + reason};
        tell(error.message);
        return error;
    };
    const ConfigText contents = readConfigFile(file_);
    // What could not be read may hold anything; it is left as it is.
    if (contents.status == ConfigText::Status::unreadable)
        return notSaved(contents.reason);
    KeyFilePtr file =
        contents.status == ConfigText::Status::read ? parse(contents.text) : nullptr;
    // A corrupt or oversized file is replaced rather than kept forever unusable.
    if (!file)
        file.reset(g_key_file_new());
    if (!change(file.get()))
        return {};
    if (g_mkdir_with_parents(directory_.c_str(), 0700) != 0)
        return notSaved(directory_ + ": " + systemErrorText(errno));
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.get());
    if (const Result<> written = systemFileWriter()->write(file_, std::span(bytes, length));
        !written)
        return notSaved(written.error());
    return {};
}

void KeyFileSettings::setChangedHandler(std::function<void()> handler) {
    changed_ = std::move(handler);
    if (!changed_) {
        watch_.reset();
        return;
    }
    if (watch_)
        return;
    // The folder is watched by its path: removed or not made yet, it is watched for from
    // the folder above.
    const std::string name = file_.substr(directory_.size() + 1);
    watch_ = FileWatch::start(directory_, name, [this] {
        if (changed_)
            changed_();
    });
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
