#pragma once

#include <glib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/GLibHandles.h"

namespace lm {

// The one line said when the X display goes away, written at most once per process: the
// toolkit's own connection of an open dialog may notice the loss as well.
void reportDisplayLost();

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// A reply, event or error that xcb allocated with malloc.
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter<T>>;

// The connection to the X server, fed into a GLib main context as one source on its file
// descriptor. Every event is offered to the subscribed handlers in subscription order
// until one returns true, including events that xcb queued while waiting for a reply.
// When the connection breaks, the lost-connection handler runs once and the source stops.
class XConnection {
  public:
    using EventHandler = std::function<bool(const xcb_generic_event_t*)>;

    // Unsubscribes when it goes.
    class Subscription {
      public:
        Subscription() = default;
        Subscription(XConnection* owner, std::uint64_t id) : owner_(owner), id_(id) {}
        Subscription(Subscription&& o) noexcept
            : owner_(std::exchange(o.owner_, nullptr)), id_(o.id_) {}
        Subscription& operator=(Subscription&& o) noexcept {
            reset();
            owner_ = std::exchange(o.owner_, nullptr);
            id_ = o.id_;
            return *this;
        }
        ~Subscription() { reset(); }
        void reset();

      private:
        XConnection* owner_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // Null (and `error` set) when the display cannot be opened.
    static std::unique_ptr<XConnection> open(const char* displayName, std::string& error,
                                             GMainContext* context = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

    [[nodiscard]] Subscription subscribe(EventHandler handler);
    void setConnectionLostHandler(std::function<void()> handler) {
        lostHandler_ = std::move(handler);
    }

    // Interned once per name; later calls cost no round trip.
    xcb_atom_t atom(const char* name);
    // The first extension event code, or absent without the extension.
    std::optional<std::uint8_t> randrEventBase() const { return randrEventBase_; }

    // Offers every queued and readable event to the handlers now.
    void dispatchPending();

    struct Key {};
    XConnection(Key, xcb_connection_t* connection, xcb_screen_t* screen, GMainContext* context);

  private:
    bool prepare();
    bool check();
    void connectionLost();

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    SourcePtr source_;
    std::deque<XcbPtr<xcb_generic_event_t>> pending_;
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<EventHandler> handler;
    };
    std::vector<Entry> handlers_;
    std::uint64_t nextId_ = 1;
    std::function<void()> lostHandler_;
    bool lost_ = false;
    std::optional<std::uint8_t> randrEventBase_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace lm
