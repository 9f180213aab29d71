#pragma once

#include <glib.h>
#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/GLibHandles.h"

#include "platform/linux/wayland/Protocols.h"

namespace lm {

// Destroys a client-side protocol object with its destroy request where it has one.
struct WaylandDeleter {
    void operator()(wl_display* p) const { wl_display_disconnect(p); }
    void operator()(wl_registry* p) const { wl_registry_destroy(p); }
    void operator()(wl_compositor* p) const { wl_compositor_destroy(p); }
    void operator()(wl_shm* p) const { wl_shm_destroy(p); }
    void operator()(wl_shm_pool* p) const { wl_shm_pool_destroy(p); }
    void operator()(wl_buffer* p) const { wl_buffer_destroy(p); }
    void operator()(wl_seat* p) const { wl_seat_destroy(p); }
    void operator()(wl_pointer* p) const { wl_pointer_destroy(p); }
    void operator()(wl_output* p) const { wl_output_destroy(p); }
    void operator()(wl_surface* p) const { wl_surface_destroy(p); }
    void operator()(wl_region* p) const { wl_region_destroy(p); }
    void operator()(wl_callback* p) const { wl_callback_destroy(p); }
    // Below version 3 layer-shell has no destroy request; the proxy alone goes, which is
    // right at every version since the global holds nothing of ours.
    void operator()(zwlr_layer_shell_v1* p) const {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(p));
    }
    void operator()(zwlr_layer_surface_v1* p) const { zwlr_layer_surface_v1_destroy(p); }
    void operator()(zxdg_output_manager_v1* p) const { zxdg_output_manager_v1_destroy(p); }
    void operator()(zxdg_output_v1* p) const { zxdg_output_v1_destroy(p); }
    void operator()(wp_fractional_scale_manager_v1* p) const {
        wp_fractional_scale_manager_v1_destroy(p);
    }
    void operator()(wp_fractional_scale_v1* p) const { wp_fractional_scale_v1_destroy(p); }
    void operator()(wp_viewporter* p) const { wp_viewporter_destroy(p); }
    void operator()(wp_viewport* p) const { wp_viewport_destroy(p); }
};
template <typename T>
using WaylandPtr = std::unique_ptr<T, WaylandDeleter>;

// One monitor as the compositor describes it. Logical coordinates: the compositor's global
// space, origin top-left, y down, already divided by the output's scale.
struct WaylandOutput {
    std::uint32_t globalName = 0;
    WaylandPtr<wl_output> output;
    WaylandPtr<zxdg_output_v1> xdgOutput;
    std::string connector;  // "eDP-1", "HDMI-A-1", ...; empty until told
    int scale = 1;          // whole-number: a fractional one rounded up
    int modeWidth = 0, modeHeight = 0;  // the current mode, pixels; 0 until told
    bool sideways = false;              // turned a quarter: the mode's sides swap
    int x = 0, y = 0, width = 0, height = 0;
    bool hasLogicalSize() const { return width > 0 && height > 0; }
};

// The pointer as seen on one of our surfaces, in that surface's logical coordinates.
class PointerClient {
  public:
    virtual ~PointerClient() = default;
    virtual void pointerEntered(double x, double y) = 0;
    virtual void pointerMoved(double x, double y) = 0;
    virtual void pointerLeft() = 0;
    virtual void pointerPressed(std::uint32_t button) = 0;
};

// The connection to a Wayland compositor and the globals the panel needs, fed into the
// GLib default main context as one source on the display's file descriptor. When the
// connection breaks, the lost-connection handler runs once and the source stops.
class WaylandConnection {
  public:
    // Null (and `error` set to one line) when no compositor answers at `name` (null: the
    // WAYLAND_DISPLAY default).
    static std::unique_ptr<WaylandConnection> open(const char* name, std::string& error);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_.get(); }
    wl_compositor* compositor() const { return compositor_.get(); }
    wl_shm* shm() const { return shm_.get(); }
    // Null where the compositor does not offer it.
    zwlr_layer_shell_v1* layerShell() const { return layerShell_.get(); }
    wp_fractional_scale_manager_v1* fractionalScales() const { return fractionalScales_.get(); }
    wp_viewporter* viewporter() const { return viewporter_.get(); }

    // In the order the compositor announced them.
    const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }
    // Called after an output appeared, changed or went away.
    void setOutputsChangedHandler(std::function<void()> handler) {
        outputsChanged_ = std::move(handler);
    }
    void setConnectionLostHandler(std::function<void()> handler) {
        lostHandler_ = std::move(handler);
    }
    // Pointer events on `surface` go to `client`; a null client stops them.
    void setPointerClient(wl_surface* surface, PointerClient* client);

    // Starts reading events on the default main context.
    void attachToMainContext();
    void flush();

    struct Key {};
    WaylandConnection(Key, wl_display* display);

  private:
    static const wl_registry_listener kRegistry;
    static const wl_output_listener kOutput;
    static const wl_seat_listener kSeat;
    static const wl_pointer_listener kPointer;

    void global(std::uint32_t name, const char* interface, std::uint32_t version);
    void globalRemove(std::uint32_t name);
    void watchLogicalGeometry(WaylandOutput& output);
    WaylandOutput* outputOf(wl_output* output);
    void seatCapabilities(std::uint32_t capabilities);
    void outputsChanged();
    void connectionLost();

    // The event source's hooks.
    bool prepare();
    bool check();
    void dispatch();

    // Every proxy goes before the display: the members below it are destroyed first.
    WaylandPtr<wl_display> display_;
    WaylandPtr<wl_registry> registry_;
    WaylandPtr<wl_compositor> compositor_;
    WaylandPtr<wl_shm> shm_;
    WaylandPtr<wl_seat> seat_;
    WaylandPtr<wl_pointer> pointer_;
    WaylandPtr<zwlr_layer_shell_v1> layerShell_;
    WaylandPtr<zxdg_output_manager_v1> xdgOutputs_;
    WaylandPtr<wp_fractional_scale_manager_v1> fractionalScales_;
    WaylandPtr<wp_viewporter> viewporter_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;

    wl_surface* pointerSurface_ = nullptr;
    PointerClient* pointerClient_ = nullptr;
    bool pointerOnClient_ = false;

    SourcePtr source_;
    bool reading_ = false;
    bool lost_ = false;
    std::function<void()> outputsChanged_;
    std::function<void()> lostHandler_;
};

}  // namespace lm
