/*
 * Builds the desktop services behind one ShellPlatform in a single constructor and hands them out
 * as borrowed pointers. The icon theme folder is looked up once and shared by the tray and the
 * dialogs. The X connection decides the hot keys: with one, a subscription passes its events to an
 * X11HotKeyService; without one, the shortcut portal serves them. The subscription's callback
 * holds a bare pointer to that service, so it has to end first.
 */
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ShellPlatform.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/desktop/IconFolders.h"
#include "platform/linux/LinuxApplication.h"
#include "platform/linux/kernel/ProcFile.h"
#include "platform/linux/dbus/PortalShortcuts.h"
#include "platform/linux/dbus/Tray.h"
#include "platform/linux/x11/X11HotKeys.h"

namespace lm {

namespace {

// Where our own icon theme is (see iconFolders for the order). Empty when none has the icon.
std::string iconThemePath(const std::string& iconName) {
    const std::string exe = mainBundlePath();
    std::string exeDir;
    std::optional<std::string> marker;
    if (!exe.empty()) {
        GCharPtr dir(g_path_get_dirname(exe.c_str()));
        exeDir = dir.get();
        marker = readWholeFile(exeDir + "/" + kBuildTreeMarker);
    }
    const std::vector<std::string> candidates = iconFolders(exeDir, marker, LEDGEMETER_DATADIR);
    // The first folder that has the icon wins, and its theme root is returned, not the file: for
    // "/a/icons" and the name "foo" the probe is "/a/icons/hicolor/scalable/apps/foo.svg" and the
    // result "/a/icons".
    for (const std::string& c : candidates) {
        const std::string icon = c + "/hicolor/scalable/apps/" + iconName + ".svg";
        if (g_file_test(icon.c_str(), G_FILE_TEST_IS_REGULAR)) {
            // Makes the path absolute and drops "." and ".." parts; symbolic links are not
            // resolved.
            GCharPtr canonical(g_canonicalize_filename(c.c_str(), nullptr));
            return canonical.get();
        }
    }
    return "";
}

class LinuxShellPlatform : public ShellPlatform {
  public:
    LinuxShellPlatform(MainQueue& mainQueue, XConnection* x, const ShellIdentity& identity) {
        const std::string icons = iconThemePath(identity.symbolIconName);
        statusBar_ = makeTrayStatusBar({identity.id, icons}, mainQueue);
        login_ = makeLoginService(identity.loginEntry);
        dialogs_ = makeDialogs({identity.iconName, icons, identity.loginEntry.name});
        if (x) {
            auto keys = std::make_unique<X11HotKeyService>(x->get(), x->root());
            // The callback takes the bare pointer because ownership moves to hotKeys_ below; the
            // service itself stays at the same address.
            keyPresses_ = x->subscribe([keys = keys.get()](const xcb_generic_event_t* event) {
                return keys->handleEvent(event);
            });
            hotKeys_ = std::move(keys);
        } else {
            // No Wayland client may grab a key: the desktop's shortcut portal binds it where
            // the session has one, the compositor's own binding of --toggle everywhere else.
            hotKeys_ = makePortalHotKeyService({identity.appId, "toggle-hud",
                                                identity.hotKeyDescription,
                                                &processEnvironment(), &mainQueue});
        }
    }
    ~LinuxShellPlatform() override {
        // Ends event delivery before the service the callback points at is destroyed.
        keyPresses_.reset();
        hotKeys_.reset();
    }

    StatusBar* statusBar() override { return statusBar_.get(); }
    HotKeyService* hotKeys() override { return hotKeys_.get(); }
    LoginService* login() override { return login_.get(); }
    Dialogs* dialogs() override { return dialogs_.get(); }

  private:
    std::unique_ptr<StatusBar> statusBar_;
    std::unique_ptr<LoginService> login_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<HotKeyService> hotKeys_;
    XConnection::Subscription keyPresses_;
};

}  // namespace

std::unique_ptr<ShellPlatform> makeLinuxShellPlatform(MainQueue& mainQueue, XConnection* x,
                                                      const ShellIdentity& identity) {
    return std::make_unique<LinuxShellPlatform>(mainQueue, x, identity);
}

}  // namespace lm
