#include "platform/linux/wayland/ShmBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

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
    // The images point into the mappings: they go first.
    for (Slot& slot : slots_) {
        slot.image.reset();
        slot.buffer.reset();
    }
}

bool ShmBuffers::reserve(Slot& slot, std::size_t bytes) {
    if (slot.memory.data && slot.memory.size >= bytes)
        return true;
    slot.image.reset();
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
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        if (!reserve(*slot, std::size_t(stride) * std::size_t(height)))
            return std::nullopt;
        slot->image.reset();
        slot->buffer.reset(wl_shm_pool_create_buffer(slot->pool.get(), 0, width, height, stride,
                                                     WL_SHM_FORMAT_ARGB8888));
        wl_buffer_add_listener(slot->buffer.get(), &kListener, this);
        slot->image.reset(cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(slot->memory.data), CAIRO_FORMAT_ARGB32, width, height,
            stride));
        slot->width = width;
        slot->height = height;
    }
    slot->held = true;
    return Buffer{slot->buffer.get(), slot->image.get()};
}

}  // namespace lm
