#pragma once

#include <wayland-client.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/UniqueFd.h"
#include "platform/linux/draw/PixelBuffer.h"
#include "platform/linux/wayland/WaylandConnection.h"

namespace lm {

// Two shared-memory buffers for one surface, reused frame after frame: one may be on screen
// (held by the compositor) while the next frame is drawn into the other. Each says how many
// frames ago it was handed out, so only what changed since needs drawing. A size change
// keeps the memory where it is large enough and makes only a new buffer object.
class ShmBuffers {
  public:
    explicit ShmBuffers(wl_shm* shm);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    struct Buffer {
        wl_buffer* buffer;
        PixelBuffer pixels;
        // Handed out this many buffers ago (1: it holds the last frame); 0 when its pixels
        // are unknown (new memory or a new size).
        int age;
        // The buffer handed out before this one, while it still has its memory.
        PixelBuffer last;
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
        int width = 0, height = 0, stride = 0;
        bool held = false;
        // The number of the hand-out that last gave it (0: its pixels are unknown).
        std::uint64_t handedOut = 0;
        PixelBuffer pixels() const {
            return {static_cast<unsigned char*>(memory.data), stride, width, height};
        }
    };
    static const wl_buffer_listener kListener;
    bool reserve(Slot& slot, std::size_t bytes);

    wl_shm* shm_;
    std::array<Slot, 2> slots_;
    std::uint64_t handedOut_ = 0;
    Slot* last_ = nullptr;
    std::function<void()> released_;
};

}  // namespace lm
