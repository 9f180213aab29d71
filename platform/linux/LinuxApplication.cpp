#include "platform/linux/LinuxApplication.h"

#include <glib-unix.h>
#include <malloc.h>

#include <cmath>
#include <csignal>

#include <pthread.h>

#include "platform/Log.h"
#include "platform/linux/DisplayBackend.h"
#include "platform/linux/dbus/SessionBus.h"
#include "platform/linux/draw/CairoGraphics.h"
#include "platform/linux/kernel/DeviceTreeNotch.h"
#include "platform/linux/wayland/WaylandPanelWindow.h"
#include "platform/linux/wayland/WaylandScreenList.h"
#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/XPanelWindow.h"
#include "platform/linux/x11/XPointerLocation.h"
#include "platform/linux/x11/XScreenList.h"

namespace lm {

namespace {

class X11Display final : public DisplayConnection {
  public:
    explicit X11Display(std::unique_ptr<XConnection> x)
        : x_(std::move(x)), screens_(*x_, std::nullopt), pointer_(*x_, screens_) {}
    ScreenList& screens() override { return screens_; }
    PointerLocation& pointer() override { return pointer_; }
    void setNotch(std::optional<Size> notch) override { screens_.setNotch(notch); }
    std::unique_ptr<PanelWindow> makePanelWindow(MainQueue& mainQueue, View& view,
                                                 const Rect& contentRect) override {
        return std::make_unique<XPanelWindow>(*x_, screens_, mainQueue, view, contentRect);
    }
    void flush() override { xcb_flush(x_->get()); }
    void setConnectionLostHandler(std::function<void()> handler) override {
        x_->setConnectionLostHandler(std::move(handler));
    }
    void reportLost() override { reportDisplayLost(); }
    XConnection* xConnection() override { return x_.get(); }

  private:
    std::unique_ptr<XConnection> x_;
    XScreenList screens_;
    XPointerLocation pointer_;
};

class WaylandDisplay final : public DisplayConnection {
  public:
    explicit WaylandDisplay(std::unique_ptr<WaylandConnection> wayland)
        : wayland_(std::move(wayland)), screens_(*wayland_, std::nullopt) {
        wayland_->attachToMainContext();
    }
    ScreenList& screens() override { return screens_; }
    PointerLocation& pointer() override { return pointer_; }
    void setNotch(std::optional<Size> notch) override { screens_.setNotch(notch); }
    std::unique_ptr<PanelWindow> makePanelWindow(MainQueue& mainQueue, View& view,
                                                 const Rect& contentRect) override {
        return std::make_unique<WaylandPanelWindow>(*wayland_, screens_, pointer_, mainQueue,
                                                    view, contentRect);
    }
    void flush() override { wayland_->flush(); }
    void setConnectionLostHandler(std::function<void()> handler) override {
        wayland_->setConnectionLostHandler(std::move(handler));
    }
    void reportLost() override {
        systemLog().warning("Verbindung zum Wayland-Compositor verloren");
    }

  private:
    std::unique_ptr<WaylandConnection> wayland_;
    WaylandScreenList screens_;
    WaylandPointerLocation pointer_;
};

void debugLine(const std::string& text) {
    systemLog().debug("display: " + text);
}

}  // namespace

namespace {

sigset_t quitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void holdQuitSignals() {
    const sigset_t set = quitSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void releaseQuitSignals() {
    const sigset_t set = quitSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

QuitSignals::QuitSignals()
    : sigint_(g_unix_signal_add(SIGINT, &QuitSignals::onSignal, this)),
      sigterm_(g_unix_signal_add(SIGTERM, &QuitSignals::onSignal, this)) {
    // A signal held since the start arrives now, at the handler, and waits for the loop.
    releaseQuitSignals();
}

gboolean QuitSignals::onSignal(gpointer data) {
    auto* self = static_cast<QuitSignals*>(data);
    if (self->handler_)
        self->handler_();
    return G_SOURCE_CONTINUE;
}

LinuxApplication::LinuxApplication(std::shared_ptr<SessionBus> bus,
                                   std::unique_ptr<QuitSignals> signals,
                                   std::unique_ptr<DisplayConnection> display,
                                   const Environment& environment)
    : bus_(std::move(bus)),
      signals_(std::move(signals)),
      display_(std::move(display)),
      settings_(userConfigRoot(environment)),
      loop_(g_main_loop_new(nullptr, FALSE)) {
    signals_->setHandler([this] { terminate(); });
    display_->setConnectionLostHandler([this] { connectionLost(); });
}

LinuxApplication::~LinuxApplication() = default;

std::unique_ptr<PanelWindow> LinuxApplication::makePanelWindow(const Rect& contentRect,
                                                               View& view) {
    return display_->makePanelWindow(mainQueue_, view, contentRect);
}

std::unique_ptr<ShellPlatform> LinuxApplication::makeShellPlatform(const ShellIdentity& identity) {
    return makeLinuxShellPlatform(mainQueue_, display_->xConnection(), identity);
}

std::optional<Size> LinuxApplication::detectedNotch() const {
    const auto facts = DeviceTree::system().panelFacts();
    if (!facts)
        return std::nullopt;
    // The built-in panel comes first among the screens; its frame in pixels is the mode
    // it runs at.
    const auto screens = display_->screens().screens();
    if (screens.empty())
        return std::nullopt;
    const ScreenInfo& panel = screens.front();
    const double scale = panel.backingScaleFactor > 0 ? panel.backingScaleFactor : 1;
    const Size mode{std::round(panel.frame.width * scale), std::round(panel.frame.height * scale)};
    std::string why;
    const auto notch = notchInMode(*facts, mode, notchedPanels(), &why);
    if (!notch) {
        if (!why.empty())
            systemLog().debug(why);
        return std::nullopt;
    }
    return Size{notch->width / scale, notch->height / scale};
}

int LinuxApplication::run() {
    mainQueue_.async([this] {
        if (didFinishLaunching_)
            didFinishLaunching_();
    });
    g_main_loop_run(loop_.get());
    // From here on a signal ends the process the default way; nothing is left to save.
    signals_.reset();
    return exitStatus_;
}

void LinuxApplication::terminate() {
    if (terminating_)
        return;
    terminating_ = true;
    if (willTerminate_)
        willTerminate_();
    display_->flush();
    g_main_loop_quit(loop_.get());
}

void LinuxApplication::connectionLost() {
    if (terminating_)
        return;
    terminating_ = true;
    display_->reportLost();
    exitStatus_ = 1;
    g_main_loop_quit(loop_.get());
}

Result<std::unique_ptr<PlatformApplication>> openPlatformApplication(
    const Environment& environment) {
    // The program only ever opens local files (the settings file and its monitor). Where
    // GVfs is installed, GIO's default file system would first ask the GVfs daemon over the
    // session bus, and a bus that never answers would hold the start there. Set before any
    // thread starts, so no other thread reads the environment meanwhile.
    g_setenv("GIO_USE_VFS", "local", TRUE);
    // Nor does it need any of GIO's loadable modules (GVfs's client, dconf's settings
    // backend, the remote volume monitor): without this the first file object loads every
    // module that offers a file system, GVfs's among them, with its libraries.
    g_setenv("GIO_MODULE_DIR", "", TRUE);
    // The dialogs draw no OpenGL. Without this GTK probes GLX when it opens the display,
    // and Mesa's GLX crashes when the X server goes away during that probe.
    g_setenv("GDK_GL", "disable", TRUE);
    // One malloc arena for every thread: the sampler's few small blocks a second do not
    // need an arena of their own, which kept some 200 KB of its own pages resident.
    mallopt(M_ARENA_MAX, 1);
    // The quit signals' handlers before the bus and the display, and before the first thread
    // of the program's own: the signals held until here reach them.
    auto signals = std::make_unique<QuitSignals>();
    // Fontconfig reads its configuration while the display and the bus answer, instead of
    // when the HUD is made, which the tray icon's registration waits for.
    startFontSetup();
    std::shared_ptr<SessionBus> bus = SessionBus::shared(environment);
    DisplaySession session;
    session.waylandDisplay = environment.get("WAYLAND_DISPLAY");
    std::unique_ptr<WaylandConnection> wayland;
    if (wantsWayland(session.waylandDisplay)) {
        std::string waylandError;
        wayland = WaylandConnection::open(session.waylandDisplay->c_str(), waylandError);
        session.waylandConnected = wayland != nullptr;
        session.layerShellOffered = wayland && wayland->layerShell();
    }
    const DisplayChoice choice = chooseDisplayBackend(session);
    debugLine(choice.reason);
    if (choice.backend == DisplayBackend::Wayland)
        return std::unique_ptr<PlatformApplication>(std::make_unique<LinuxApplication>(
            std::move(bus), std::move(signals), std::make_unique<WaylandDisplay>(std::move(wayland)),
            environment));
    wayland.reset();
    const auto display = environment.get("DISPLAY");
    std::string error;
    auto x = XConnection::open(display ? display->c_str() : nullptr, error);
    if (!x)
        return Error{error};
    return std::unique_ptr<PlatformApplication>(std::make_unique<LinuxApplication>(
        std::move(bus), std::move(signals), std::make_unique<X11Display>(std::move(x)), environment));
}

}  // namespace lm
