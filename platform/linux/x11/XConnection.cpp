/*
 * Opens an X display, picks the screen to use and hands the server's events to subscribers from a
 * GLib main loop. The source's prepare step flushes requests and collects events xcb has already
 * queued, its check step decides whether there is work, and dispatchPending() reads the rest and
 * offers them one by one. Those steps share pending_ and lost_; once lost_ is set, they do nothing
 * more. Subscriptions and atoms are kept per connection.
 */
#include "platform/linux/x11/XConnection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/Log.h"
#include "platform/linux/loop/EventSource.h"

namespace lm {

namespace {

}  // namespace

void reportDisplayLost() {
    static std::atomic<bool> reported{false};
    // The exchange lets just the first caller through, even when two threads notice the loss
    // together.
    if (!reported.exchange(true))
        systemLog().warning("Verbindung zum X-Display verloren");
}

void XConnection::Subscription::reset() {
    if (!owner_)
        return;
    // Removal goes by id, since positions in the list shift as others unsubscribe. The owner
    // pointer is not counted, so a live subscription must be reset before its connection is
    // destroyed.
    std::erase_if(owner_->handlers_, [this](const Entry& e) { return e.id == id_; });
    owner_ = nullptr;
}

std::unique_ptr<XConnection> XConnection::open(const char* displayName, std::string& error,
                                               GMainContext* context) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect() returns an object even on failure, and that too must be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (displayName && *displayName)
            error.assign("X-Display \u201e")
                .append(displayName)
                .append("\u201c l\u00e4sst sich nicht \u00f6ffnen");
        else
            error = "kein X-Display (DISPLAY ist nicht gesetzt)";
        return nullptr;
    }
    // Screens can only be reached by stepping: number 2 takes two steps from the first. If the
    // list ends earlier, rem is 0 and opening fails.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        error = "das X-Display hat keinen Bildschirm";
        return nullptr;
    }
    return std::make_unique<XConnection>(Key{}, connection, it.data, context);
}

XConnection::XConnection(Key, xcb_connection_t* connection, xcb_screen_t* screen,
                         GMainContext* context)
    : connection_(connection), screen_(screen) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (randr && randr->present)
        randrEventBase_ = randr->first_event;

    source_ = attachEventSource(
        "X connection", G_PRIORITY_DEFAULT,
        {[this] { return prepare(); }, [this] { return check(); }, [this] { dispatchPending(); }},
        context, xcb_get_file_descriptor(connection_));
}

XConnection::~XConnection() {
    // The source goes first, because its callbacks use this object and it polls the descriptor
    // that the disconnect closes.
    source_.reset();
    pending_.clear();
    xcb_disconnect(connection_);
}

XConnection::Subscription XConnection::subscribe(EventHandler handler) {
    const std::uint64_t id = nextId_++;
    handlers_.push_back({id, std::make_shared<EventHandler>(std::move(handler))});
    return Subscription(this, id);
}

xcb_atom_t XConnection::atom(const char* name) {
    if (auto it = atoms_.find(std::string_view(name)); it != atoms_.end())
        return it->second;
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    // A failure is not stored, so the next call for this name asks the server again.
    if (!reply)
        return XCB_ATOM_NONE;
    atoms_.emplace(name, reply->atom);
    return reply->atom;
}

// Requests are buffered by xcb; the loop flushes them before it sleeps. Events that xcb
// already read while waiting for a reply sit in its queue where poll() cannot see them.
bool XConnection::prepare() {
    if (lost_)
        return false;
    xcb_flush(connection_);
    // Returning true skips the sleep, so the dispatch step runs and reports the loss.
    if (hasError())
        return true;
    while (auto* event = xcb_poll_for_queued_event(connection_))
        pending_.emplace_back(event);
    return !pending_.empty();
}

bool XConnection::check() {
    if (lost_)
        return false;
    return hasError() || !pending_.empty() || polledEvents(source_.get()) != 0;
}

void XConnection::dispatchPending() {
    if (lost_)
        return;
    while (auto* event = xcb_poll_for_event(connection_))
        pending_.emplace_back(event);
    while (!pending_.empty()) {
        // Taken off the queue before any handler runs, so a handler that calls dispatchPending()
        // itself does not get the same event again.
        XcbPtr<xcb_generic_event_t> event = std::move(pending_.front());
        pending_.pop_front();
        // Copy the handler list: a handler may subscribe or unsubscribe.
        std::vector<std::shared_ptr<EventHandler>> handlers;
        handlers.reserve(handlers_.size());
        for (const Entry& e : handlers_)
            handlers.push_back(e.handler);
        for (const auto& handler : handlers)
            if ((*handler)(event.get()))
                break;
        // Handlers may have made requests that queued more events.
        while (auto* more = xcb_poll_for_queued_event(connection_))
            pending_.emplace_back(more);
    }
    // Checked last, so events read before the break still reach their handlers.
    if (hasError())
        connectionLost();
}

void XConnection::connectionLost() {
    if (lost_)
        return;
    // Set before the handler runs, so a nested call returns early and the loss is reported once.
    lost_ = true;
    // Stop polling a dead descriptor; the source stays attached until destruction.
    g_source_destroy(source_.get());
    if (lostHandler_)
        lostHandler_();
}

}  // namespace lm
