/*
 * Connects to the compositor, binds the globals the panel uses and turns their events into output
 * records, pointer calls and two handlers. open() blocks for two round trips; after
 * attachToMainContext() a GLib source runs prepare, check and dispatch, and the listeners run from
 * dispatch. Output listeners fill the records field by field, and the wl_output done event then
 * reports the change as a whole. Pointer events reach the client only while pointerOnClient_ is
 * set. Once lost_ is set, prepare(), check() and flush() do nothing more.
 */
#include "platform/linux/wayland/WaylandConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/loop/EventSource.h"

namespace lm {

namespace {

// Binding above the offered version is a protocol error, so the lower one wins: wl_output offered
// at 4 and wanted at 2 binds 2, offered at 1 binds 1. The cap also keeps away events whose
// listener slots are null.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void xdgLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<WaylandOutput*>(data);
    o->x = x;
    o->y = y;
}
void xdgLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<WaylandOutput*>(data);
    o->width = width;
    o->height = height;
}
void xdgName(void* data, zxdg_output_v1*, const char* name) {
    static_cast<WaylandOutput*>(data)->connector = name ? name : "";
}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}

}  // namespace

const wl_registry_listener WaylandConnection::kRegistry = {
    [](void* data, wl_registry*, std::uint32_t name, const char* interface,
       std::uint32_t version) { static_cast<WaylandConnection*>(data)->global(name, interface, version); },
    [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<WaylandConnection*>(data)->globalRemove(name);
    },
};

std::unique_ptr<WaylandConnection> WaylandConnection::open(const char* name, std::string& error) {
    wl_display* display = wl_display_connect(name);
    if (!display) {
        error = std::string("cannot connect to the Wayland compositor") +
                (name ? std::string(" \"") + name + "\"" : "") + ": " + std::strerror(errno);
        return nullptr;
    }
    // The connection owns the display from here on, so the early return below also disconnects it.
    auto connection = std::make_unique<WaylandConnection>(Key{}, display);
    // The first round trip announces the globals, the second the outputs' descriptions.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        error = "the Wayland compositor closed the connection while starting";
        return nullptr;
    }
    return connection;
}

// The listener is in place before the first round trip; events dispatched without one would be
// dropped. It keeps `this`, so the connection must stay where it was made.
WaylandConnection::WaylandConnection(Key, wl_display* display) : display_(display) {
    registry_.reset(wl_display_get_registry(display));
    wl_registry_add_listener(registry_.get(), &kRegistry, this);
}

WaylandConnection::~WaylandConnection() {
    // The source's hooks capture `this` and call the handlers, which are declared after it and
    // would otherwise be destroyed before it.
    source_.reset();
}

void WaylandConnection::global(std::uint32_t name, const char* interface, std::uint32_t version) {
    wl_registry* r = registry_.get();
    const std::string_view kind(interface);
    if (kind == wl_compositor_interface.name) {
        compositor_.reset(bind<wl_compositor>(r, name, &wl_compositor_interface, version, 4));
    } else if (kind == wl_shm_interface.name) {
        shm_.reset(bind<wl_shm>(r, name, &wl_shm_interface, version, 1));
    } else if (kind == wl_seat_interface.name && !seat_) {
        seat_.reset(bind<wl_seat>(r, name, &wl_seat_interface, version, 5));
        wl_seat_add_listener(seat_.get(), &kSeat, this);
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        layerShell_.reset(
            bind<zwlr_layer_shell_v1>(r, name, &zwlr_layer_shell_v1_interface, version, 4));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        xdgOutputs_.reset(
            bind<zxdg_output_manager_v1>(r, name, &zxdg_output_manager_v1_interface, version, 3));
        // Outputs announced before this manager get their logical geometry now; later ones get it
        // as they are added.
        for (auto& o : outputs_)
            watchLogicalGeometry(*o);
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        fractionalScales_.reset(bind<wp_fractional_scale_manager_v1>(
            r, name, &wp_fractional_scale_manager_v1_interface, version, 1));
    } else if (kind == wp_viewporter_interface.name) {
        viewporter_.reset(bind<wp_viewporter>(r, name, &wp_viewporter_interface, version, 1));
    } else if (kind == wl_output_interface.name) {
        // A heap object keeps its address while outputs_ grows, which the xdg listener relies on.
        // Its events are dispatched only after this call returns, when it is already in outputs_
        // for outputOf() to find.
        auto o = std::make_unique<WaylandOutput>();
        o->globalName = name;
        o->output.reset(bind<wl_output>(r, name, &wl_output_interface, version, 2));
        wl_output_add_listener(o->output.get(), &kOutput, this);
        watchLogicalGeometry(*o);
        outputs_.push_back(std::move(o));
    }
}

// Any global can be withdrawn, but only outputs are acted on; for other names the size stays the
// same and no handler runs. The record is gone before the handler is called, so a pointer kept to
// that output must not be used there.
void WaylandConnection::globalRemove(std::uint32_t name) {
    const auto before = outputs_.size();
    std::erase_if(outputs_, [name](const auto& o) { return o->globalName == name; });
    if (outputs_.size() != before)
        outputsChanged();
}

void WaylandConnection::watchLogicalGeometry(WaylandOutput& output) {
    if (!xdgOutputs_ || output.xdgOutput)
        return;
    // Static because libwayland keeps the pointer to the table, not a copy.
    static const zxdg_output_v1_listener listener = {
        &xdgLogicalPosition, &xdgLogicalSize,
        [](void*, zxdg_output_v1*) {
            // Version 1 and 2 end a description here; the connection hears of it through
            // the wl_output done event as well, which every version sends.
        },
        &xdgName, &xdgDescription};
    output.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(xdgOutputs_.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &listener, &output);
}

WaylandOutput* WaylandConnection::outputOf(wl_output* output) {
    for (auto& o : outputs_)
        if (o->output.get() == output)
            return o.get();
    return nullptr;
}

const wl_output_listener WaylandConnection::kOutput = {
    [](void* data, wl_output* output, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
       const char*, int32_t transform) {
        // Odd values are the quarter turns: 1 (90 degrees) and 3 (270) set it, 2 (180) does not.
        if (WaylandOutput* o = static_cast<WaylandConnection*>(data)->outputOf(output))
            o->sideways = transform % 2 == 1;  // 90 and 270, flipped or not
    },
    [](void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t) {
        WaylandOutput* o = static_cast<WaylandConnection*>(data)->outputOf(output);
        if (o && (flags & WL_OUTPUT_MODE_CURRENT)) {
            o->modeWidth = width;
            o->modeHeight = height;
        }
    },
    [](void* data, wl_output*) { static_cast<WaylandConnection*>(data)->outputsChanged(); },
    [](void* data, wl_output* output, int32_t factor) {
        if (WaylandOutput* o = static_cast<WaylandConnection*>(data)->outputOf(output))
            o->scale = std::max(1, factor);
    },
    nullptr,  // name and description: from version 4, not bound
    nullptr,
};

void WaylandConnection::outputsChanged() {
    if (outputsChanged_)
        outputsChanged_();
}

const wl_seat_listener WaylandConnection::kSeat = {
    [](void* data, wl_seat*, std::uint32_t capabilities) {
        static_cast<WaylandConnection*>(data)->seatCapabilities(capabilities);
    },
    [](void*, wl_seat*, const char*) {},
};

void WaylandConnection::seatCapabilities(std::uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !pointer_) {
        pointer_.reset(wl_seat_get_pointer(seat_.get()));
        wl_pointer_add_listener(pointer_.get(), &kPointer, this);
    } else if (!hasPointer && pointer_) {
        // No leave event can arrive once the proxy is destroyed, so the client hears of it here.
        if (pointerOnClient_ && pointerClient_)
            pointerClient_->pointerLeft();
        pointerOnClient_ = false;
        pointer_.reset();
    }
}

// Both pointers are borrowed: clear them before the surface or the client dies. The flag starts
// out false, so a new client hears nothing until the next enter event, and the old one gets no
// pointerLeft().
void WaylandConnection::setPointerClient(wl_surface* surface, PointerClient* client) {
    pointerSurface_ = client ? surface : nullptr;
    pointerClient_ = client;
    pointerOnClient_ = false;
}

const wl_pointer_listener WaylandConnection::kPointer = {
    // enter
    [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandConnection*>(data);
        // Entering another surface clears the flag, which mutes the motion and presses that
        // follow.
        self->pointerOnClient_ = self->pointerClient_ && surface == self->pointerSurface_;
        if (self->pointerOnClient_)
            self->pointerClient_->pointerEntered(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    // leave
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        auto* self = static_cast<WaylandConnection*>(data);
        if (self->pointerOnClient_ && self->pointerClient_)
            self->pointerClient_->pointerLeft();
        self->pointerOnClient_ = false;
    },
    // motion
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandConnection*>(data);
        // The flag implies a client: it is set only with one present, and setPointerClient()
        // clears it.
        if (self->pointerOnClient_)
            self->pointerClient_->pointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    // button
    [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
       std::uint32_t state) {
        auto* self = static_cast<WaylandConnection*>(data);
        if (self->pointerOnClient_ && state == WL_POINTER_BUTTON_STATE_PRESSED)
            self->pointerClient_->pointerPressed(button);
    },
    // axis, frame, axis source, axis stop, axis discrete: nothing of ours
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    nullptr,  // high-resolution scrolling: from version 8, not bound
};

void WaylandConnection::attachToMainContext() {
    source_ = attachEventSource(
        "Wayland connection", G_PRIORITY_DEFAULT,
        {[this] { return prepare(); }, [this] { return check(); }, [this] { dispatch(); }}, nullptr,
        wl_display_get_fd(display_.get()));
}

void WaylandConnection::flush() {
    if (!lost_)
        wl_display_flush(display_.get());
}

// The libwayland reading protocol: announce the intent to read before polling, then either
// read or cancel. GLib may skip check() when a source of higher priority is ready, so a
// read still announced from the last pass is not announced twice.
bool WaylandConnection::prepare() {
    if (lost_ || reading_)
        return false;
    // Nonzero means no read was announced, so reading_ stays false and there is nothing for
    // check() to cancel.
    if (wl_display_prepare_read(display_.get()) != 0)
        return true;  // events are queued already: dispatch them first
    reading_ = true;
    // Requests must leave before the poll, or the loop could sleep waiting for answers to requests
    // never sent.
    wl_display_flush(display_.get());
    return false;
}

bool WaylandConnection::check() {
    if (lost_)
        return false;
    const GIOCondition revents = polledEvents(source_.get());
    // An announced read must end in a read or a cancel, and without G_IO_IN there is nothing to
    // read. Reading only queues the events; dispatch() runs their listeners.
    if (reading_) {
        reading_ = false;
        if (revents & G_IO_IN) {
            if (wl_display_read_events(display_.get()) < 0)
                return true;  // dispatch reports the broken connection
        } else {
            wl_display_cancel_read(display_.get());
        }
    }
    // A bare hang-up also asks for a dispatch: with G_IO_HUP alone the read is cancelled, this
    // returns true, and dispatch() ends the connection.
    return (revents & (G_IO_IN | G_IO_ERR | G_IO_HUP)) != 0;
}

void WaylandConnection::dispatch() {
    if (wl_display_dispatch_pending(display_.get()) < 0 ||
        wl_display_get_error(display_.get()) != 0) {
        connectionLost();
        return;
    }
    const GIOCondition revents = polledEvents(source_.get());
    // With G_IO_IN still set there may be unread data, so the loss waits for a pass where the
    // hang-up comes alone.
    if ((revents & (G_IO_ERR | G_IO_HUP)) && !(revents & G_IO_IN)) {
        connectionLost();
        return;
    }
    wl_display_flush(display_.get());
}

void WaylandConnection::connectionLost() {
    if (lost_)
        return;
    // Set before the handler runs, so a flush() made from it does nothing and the loss is reported
    // once.
    lost_ = true;
    // Stop polling a dead descriptor; the source stays attached until destruction.
    g_source_destroy(source_.get());
    if (reading_) {
        wl_display_cancel_read(display_.get());
        reading_ = false;
    }
    if (lostHandler_)
        lostHandler_();
}

}  // namespace lm
