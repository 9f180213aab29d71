#include "platform/linux/wayland/ShmBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace lm {

ShmBuffers::Mapping& ShmBuffers::Mapping::operator=(Mapping&& o) noexcept {
    if (this != &o) {
        if (data)
            munmap(data, size);
        data = std::exchange(o.data, nullptr);
        size = o.size;
    }
    return *this;
}

ShmBuffers::Mapping::~Mapping() {
    if (data)
        munmap(data, size);
}

const wl_buffer_listener ShmBuffers::kListener = {
    [](void* data, wl_buffer* buffer) {
        auto* self = static_cast<ShmBuffers*>(data);
        for (Slot& slot : self->slots_)
            if (slot.buffer.get() == buffer)
                slot.held = false;
        if (self->released_)
            self->released_();
    },
};

ShmBuffers::ShmBuffers(wl_shm* shm) : shm_(shm) {}

ShmBuffers::~ShmBuffers() {
    for (Slot& slot : slots_)
        slot.buffer.reset();
}

bool ShmBuffers::reserve(Slot& slot, std::size_t bytes) {
    if (slot.memory.data && slot.memory.size >= bytes)
        return true;
    if (&slot == last_)
        last_ = nullptr;
    slot.buffer.reset();
    slot.pool.reset();
    slot.memory = Mapping();
    UniqueFd fd(memfd_create("ledgemeter-panel", MFD_CLOEXEC));
    if (!fd || ftruncate(fd.get(), off_t(bytes)) != 0)
        return false;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED)
        return false;
    slot.memory = Mapping(data, bytes);
    slot.pool.reset(wl_shm_create_pool(shm_, fd.get(), std::int32_t(bytes)));
    slot.fd = std::move(fd);
    return true;
}

std::optional<ShmBuffers::Buffer> ShmBuffers::acquire(int width, int height) {
    Slot* slot = nullptr;
    for (Slot& s : slots_)
        if (!s.held) {
            slot = &s;
            break;
        }
    if (!slot)
        return std::nullopt;
    if (!slot->buffer || slot->width != width || slot->height != height) {
        const int stride = width * 4;
        slot->handedOut = 0;
        if (!reserve(*slot, std::size_t(stride) * std::size_t(height)))
            return std::nullopt;
        slot->buffer.reset(wl_shm_pool_create_buffer(slot->pool.get(), 0, width, height, stride,
                                                     WL_SHM_FORMAT_ARGB8888));
        wl_buffer_add_listener(slot->buffer.get(), &kListener, this);
        slot->width = width;
        slot->height = height;
        slot->stride = stride;
    }
    slot->held = true;
    ++handedOut_;
    const int age =
        slot->handedOut ? int(std::min<std::uint64_t>(handedOut_ - slot->handedOut, 1000)) : 0;
    const PixelBuffer last = last_ ? last_->pixels() : PixelBuffer{};
    slot->handedOut = handedOut_;
    last_ = slot;
    return Buffer{slot->buffer.get(), slot->pixels(), age, last};
}

}  // namespace lm
