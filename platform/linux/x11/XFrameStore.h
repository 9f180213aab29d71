#pragma once

#include <cairo.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/draw/PixelBuffer.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

// Whether the server had not yet carried out `request` (a full request number, 0 for none)
// when it made an event: events carry the low 16 bits of the last request carried out.
bool madeBefore(std::uint16_t eventSequence, unsigned int request);

// The memory a window's whole frames are drawn in, and their way to the server. It only
// grows while frames change size (an animation reserves its larger end first), so a frame
// of a new size draws into pages already there instead of new ones; the owner gives it
// back when no whole frame is coming. Where the server offers MIT-SHM and the memory is
// large, it is a shared segment that the server reads in place, so whole frames do not go
// through the socket. Small uploads, as the changed numbers once a second, go through the
// socket, so they never cause a completion event and never wait for one.
class XFrameStore {
  public:
    // For `window` of `depth` bits on the connection's screen.
    XFrameStore(XConnection& x, xcb_window_t window, std::uint8_t depth, xcb_visualtype_t* visual);
    ~XFrameStore();
    XFrameStore(const XFrameStore&) = delete;
    XFrameStore& operator=(const XFrameStore&) = delete;

    // Room for frames up to `width` x `height` pixels. True when the pixels drawn so far
    // are gone (new memory).
    bool reserve(int width, int height);
    // The pixels to draw a `width` x `height` frame into, ready to be written: a shared
    // upload the server has not finished reading is waited for first. They are those of the
    // last frame while the size stays; after a size change, undefined. Absent when the
    // memory fails.
    std::optional<PixelBuffer> image(int width, int height);
    // Sends the given areas of the image (pixels) to the window. Returns the number of the
    // last request it made (0 when it sent nothing): an Expose the server made before that
    // request is painted over by what was sent.
    unsigned int upload(const std::vector<Rect>& areas);
    // The window's size now, and a small image of its own sent to its place in the window
    // through the socket.
    void setWindowSize(int width, int height) { windowWidth_ = width, windowHeight_ = height; }
    void send(const PixelBuffer& piece);
    // Gives the memory back; the next image() makes new.
    void release() { free(); }

  private:
    bool shmUsable();
    bool allocate(std::size_t bytes, int stride);
    void free();
    void waitForServer();
    cairo_surface_t* windowSurface(int width, int height);
    bool onEvent(const xcb_generic_event_t* event);

    XConnection& x_;
    xcb_window_t window_;
    std::uint8_t depth_;
    xcb_visualtype_t* visual_;
    // Whether the server can read our shared memory, and the code of its completion event.
    enum class ShmState { Unknown, Usable, Unusable } shmState_ = ShmState::Unknown;
    std::uint8_t completionEvent_ = 0;
    xcb_gcontext_t gc_ = XCB_NONE;

    unsigned char* data_ = nullptr;
    std::size_t capacity_ = 0;
    int stride_ = 0;
    int rows_ = 0;
    std::uint32_t segment_ = 0;  // the server's name for the shared memory, 0 for heap
    // A shared upload the server may still be reading, and its request's number.
    bool serverReading_ = false;
    unsigned int lastPut_ = 0;
    CairoSurface image_;
    CairoSurface windowSurface_;
    int windowWidth_ = 1, windowHeight_ = 1;
    XConnection::Subscription subscription_;
};

}  // namespace lm
