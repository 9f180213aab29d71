#include "platform/linux/x11/XFrameStore.h"

#include <cairo-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace lm {

namespace {

// Below this, an upload goes through the socket: copying a few kilobytes costs less than
// the server's completion event, which would wake the main loop once more per frame.
constexpr std::size_t kSharedBytes = 64 * 1024;

}  // namespace

bool madeBefore(std::uint16_t eventSequence, unsigned int request) {
    if (request == 0)
        return false;
    const auto ahead = std::uint16_t(std::uint16_t(request) - eventSequence);
    return ahead != 0 && ahead < 0x8000;
}

XFrameStore::XFrameStore(XConnection& x, xcb_window_t window, std::uint8_t depth,
                         xcb_visualtype_t* visual)
    : x_(x), window_(window), depth_(depth), visual_(visual) {
    // Asked now, read when the first large frame needs it: no round trip at start.
    xcb_prefetch_extension_data(x_.get(), &xcb_shm_id);
    subscription_ = x_.subscribe([this](const xcb_generic_event_t* e) { return onEvent(e); });
}

bool XFrameStore::shmUsable() {
    if (shmState_ != ShmState::Unknown)
        return shmState_ == ShmState::Usable;
    xcb_connection_t* c = x_.get();
    shmState_ = ShmState::Unusable;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    // The pixels go over as they are: 32 bits a pixel in our byte order.
    bool pixelsAsTheyAre = false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth_)
            pixelsAsTheyAre = f.data->bits_per_pixel == 32;
    const bool littleEndian = std::endian::native == std::endian::little;
    pixelsAsTheyAre =
        pixelsAsTheyAre && (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == littleEndian;
    if (shm && shm->present && pixelsAsTheyAre) {
        shmState_ = ShmState::Usable;
        completionEvent_ = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
    }
    return shmState_ == ShmState::Usable;
}

XFrameStore::~XFrameStore() {
    subscription_.reset();
    windowSurface_.reset();
    free();
    if (gc_ != XCB_NONE)
        xcb_free_gc(x_.get(), gc_);
}

bool XFrameStore::reserve(int width, int height) {
    const int capacityWidth = capacity_ ? stride_ / 4 : 0;
    if (width <= capacityWidth && height <= rows_)
        return false;
    width = std::max(width, capacityWidth);
    height = std::max(height, rows_);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (allocate(std::size_t(stride) * std::size_t(height), stride))
        rows_ = height;
    return true;
}

bool XFrameStore::allocate(std::size_t bytes, int stride) {
    free();
    xcb_connection_t* c = x_.get();
    if (bytes >= kSharedBytes && shmUsable()) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* memory = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (memory != reinterpret_cast<void*>(-1)) {
            const std::uint32_t segment = xcb_generate_id(c);
            XcbPtr<xcb_generic_error_t> error(
                xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 1)));
            if (!error) {
                segment_ = segment;
                data_ = static_cast<unsigned char*>(memory);
            } else {
                // A server on another machine cannot see our memory: the socket from now on.
                shmState_ = ShmState::Unusable;
                shmdt(memory);
            }
        }
        // Gone once both sides have let go of it, also if this process ends first.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    if (!data_)
        data_ = static_cast<unsigned char*>(std::malloc(bytes));
    if (!data_)
        return false;
    capacity_ = bytes;
    stride_ = stride;
    return true;
}

void XFrameStore::free() {
    image_.reset();
    if (segment_ != 0) {
        // The server finishes every upload sent before it detaches; ours goes at once.
        xcb_shm_detach(x_.get(), segment_);
        shmdt(data_);
        segment_ = 0;
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    capacity_ = 0;
    stride_ = 0;
    rows_ = 0;
    serverReading_ = false;
}

void XFrameStore::waitForServer() {
    if (!serverReading_)
        return;
    // Any reply comes after the server has carried out every earlier request.
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(x_.get(), xcb_get_input_focus(x_.get()), nullptr));
    serverReading_ = false;
}

bool XFrameStore::onEvent(const xcb_generic_event_t* event) {
    if (completionEvent_ == 0 || (event->response_type & 0x7f) != completionEvent_)
        return false;
    const auto* e = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
    // A completion waited for already may arrive after the next upload went out.
    if (serverReading_ && e->shmseg == segment_ && e->sequence == std::uint16_t(lastPut_))
        serverReading_ = false;
    return true;
}

std::optional<PixelBuffer> XFrameStore::image(int width, int height) {
    reserve(width, height);
    waitForServer();
    if (!data_)
        return std::nullopt;
    if (!image_ || cairo_image_surface_get_width(image_.get()) != width ||
        cairo_image_surface_get_height(image_.get()) != height)
        image_.reset(cairo_image_surface_create_for_data(data_, CAIRO_FORMAT_ARGB32, width, height,
                                                         stride_));
    return PixelBuffer{data_, stride_, width, height};
}

unsigned int XFrameStore::upload(const std::vector<Rect>& areas) {
    if (areas.empty() || !image_)
        return 0;
    // Drawn into from outside cairo.
    cairo_surface_mark_dirty(image_.get());
    const int width = cairo_image_surface_get_width(image_.get());
    const int height = cairo_image_surface_get_height(image_.get());
    // Damage around a view wider than the window reaches past its edges.
    std::vector<Rect> inside;
    std::size_t bytes = 0;
    for (const Rect& a : areas) {
        const double x0 = std::max(a.x, 0.0), y0 = std::max(a.y, 0.0);
        const double x1 = std::min(a.maxX(), double(width)),
                     y1 = std::min(a.maxY(), double(height));
        if (x1 > x0 && y1 > y0) {
            inside.push_back({x0, y0, x1 - x0, y1 - y0});
            bytes += std::size_t(x1 - x0) * std::size_t(y1 - y0) * 4;
        }
    }
    if (inside.empty())
        return 0;
    xcb_connection_t* c = x_.get();
    if (segment_ != 0 && bytes >= kSharedBytes) {
        if (gc_ == XCB_NONE) {
            gc_ = xcb_generate_id(c);
            xcb_create_gc(c, gc_, window_, 0, nullptr);
        }
        for (std::size_t i = 0; i < inside.size(); ++i) {
            const Rect& a = inside[i];
            // Only the last one reports back: the server reads them in order.
            const bool last = i + 1 == inside.size();
            const xcb_void_cookie_t cookie =
                xcb_shm_put_image(c, window_, gc_, std::uint16_t(stride_ / 4), std::uint16_t(rows_),
                                  std::uint16_t(a.x), std::uint16_t(a.y), std::uint16_t(a.width),
                                  std::uint16_t(a.height), std::int16_t(a.x), std::int16_t(a.y),
                                  depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, segment_, 0);
            lastPut_ = cookie.sequence;
        }
        serverReading_ = true;
        return lastPut_;
    }
    CairoContext out(cairo_create(windowSurface(width, height)));
    cairo_set_operator(out.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(out.get(), image_.get(), 0, 0);
    // One upload per area: the pixels between changes far apart stay where they are.
    for (const Rect& a : inside) {
        cairo_rectangle(out.get(), a.x, a.y, a.width, a.height);
        cairo_fill(out.get());
    }
    out.reset();
    cairo_surface_flush(windowSurface_.get());
    // Four bytes that tell the number of a request after cairo's.
    return xcb_no_operation(c).sequence;
}

void XFrameStore::send(const PixelBuffer& piece) {
    CairoSurface image(cairo_image_surface_create_for_data(piece.data, CAIRO_FORMAT_ARGB32,
                                                           piece.width, piece.height, piece.stride));
    CairoContext out(cairo_create(windowSurface(windowWidth_, windowHeight_)));
    cairo_set_operator(out.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(out.get(), image.get(), piece.x, piece.y);
    cairo_rectangle(out.get(), piece.x, piece.y, piece.width, piece.height);
    cairo_fill(out.get());
    out.reset();
    cairo_surface_flush(windowSurface_.get());
}

cairo_surface_t* XFrameStore::windowSurface(int width, int height) {
    if (!windowSurface_)
        windowSurface_.reset(cairo_xcb_surface_create(x_.get(), window_, visual_, width, height));
    else
        cairo_xcb_surface_set_size(windowSurface_.get(), width, height);
    return windowSurface_.get();
}

}  // namespace lm
