#pragma once

#include <cairo.h>
#include <wayland-client.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/linux/UniqueFd.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/wayland/WaylandConnection.h"

namespace lm {

// Two shared-memory buffers for one surface, reused frame after frame: one may be on screen
// (held by the compositor) while the next frame is drawn into the other. Each is an image
// surface cairo draws into directly, premultiplied ARGB as wl_shm's ARGB8888 wants it. A
// size change keeps the memory where it is large enough and makes only a new buffer object.
class ShmBuffers {
  public:
    explicit ShmBuffers(wl_shm* shm);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    struct Buffer {
        wl_buffer* buffer;
        cairo_surface_t* image;
    };
    // A buffer of `width` x `height` pixels that the compositor does not hold, now marked as
    // held (the caller attaches it); absent while both are held or the memory fails.
    std::optional<Buffer> acquire(int width, int height);
    // Called when a held buffer comes back, so a frame that found none can be drawn.
    void setReleasedHandler(std::function<void()> handler) { released_ = std::move(handler); }

  private:
    struct Mapping {
        void* data = nullptr;
        std::size_t size = 0;
        Mapping() = default;
        Mapping(void* d, std::size_t s) : data(d), size(s) {}
        Mapping(Mapping&& o) noexcept : data(std::exchange(o.data, nullptr)), size(o.size) {}
        Mapping& operator=(Mapping&& o) noexcept;
        ~Mapping();
    };
    struct Slot {
        UniqueFd fd;
        Mapping memory;
        WaylandPtr<wl_shm_pool> pool;
        WaylandPtr<wl_buffer> buffer;
        CairoSurface image;
        int width = 0, height = 0;
        bool held = false;
    };
    static const wl_buffer_listener kListener;
    bool reserve(Slot& slot, std::size_t bytes);

    wl_shm* shm_;
    std::array<Slot, 2> slots_;
    std::function<void()> released_;
};

}  // namespace lm
