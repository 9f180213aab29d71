#include "platform/linux/LinuxApplication.h"

#include <glib-unix.h>

#include <csignal>

#include "hud/StatsView.h"
#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/XPanelWindow.h"

namespace lm {

QuitSignals::QuitSignals()
    : sigint_(g_unix_signal_add(SIGINT, &QuitSignals::onSignal, this)),
      sigterm_(g_unix_signal_add(SIGTERM, &QuitSignals::onSignal, this)) {}

gboolean QuitSignals::onSignal(gpointer data) {
    auto* self = static_cast<QuitSignals*>(data);
    if (self->handler_)
        self->handler_();
    return G_SOURCE_CONTINUE;
}

LinuxApplication::LinuxApplication(std::unique_ptr<QuitSignals> signals,
                                   std::unique_ptr<XConnection> x, const Environment& environment)
    : signals_(std::move(signals)),
      x_(std::move(x)),
      screens_(*x_, std::nullopt),
      pointer_(*x_, screens_),
      settings_(userConfigRoot(environment)),
      loop_(g_main_loop_new(nullptr, FALSE)) {
    signals_->setHandler([this] { terminate(); });
    x_->setConnectionLostHandler([this] { connectionLost(); });
}

LinuxApplication::~LinuxApplication() = default;

std::unique_ptr<PanelWindow> LinuxApplication::makePanelWindow(const Rect& contentRect,
                                                               StatsView& view) {
    return std::make_unique<XPanelWindow>(*x_, screens_, mainQueue_, view, contentRect);
}

std::optional<Size> LinuxApplication::detectedNotch() const {
    return std::nullopt;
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
    xcb_flush(x_->get());
    g_main_loop_quit(loop_.get());
}

void LinuxApplication::connectionLost() {
    if (terminating_)
        return;
    terminating_ = true;
    reportDisplayLost();
    exitStatus_ = 1;
    g_main_loop_quit(loop_.get());
}

std::unique_ptr<PlatformApplication> openPlatformApplication(const Environment& environment,
                                                             std::string& error) {
    auto signals = std::make_unique<QuitSignals>();
    const auto display = environment.get("DISPLAY");
    auto x = XConnection::open(display ? display->c_str() : nullptr, error);
    if (!x)
        return nullptr;
    return std::make_unique<LinuxApplication>(std::move(signals), std::move(x), environment);
}

}  // namespace lm
