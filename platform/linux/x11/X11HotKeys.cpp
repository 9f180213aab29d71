#include "platform/linux/x11/X11HotKeys.h"

#include <glib.h>

#include <utility>

#include "platform/linux/x11/XConnection.h"

namespace lm {

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;

}  // namespace

std::uint32_t keysymForVirtualKey(std::uint32_t keyCode) {
    // The keysyms of the Latin letters are their ASCII codes.
    return static_cast<std::uint32_t>(HotKeyService::letterOf(keyCode));
}

std::uint16_t xModifiersFor(std::uint32_t classic) {
    std::uint16_t mask = 0;
    if (classic & HotKeyService::kCommand)
        mask |= XCB_MOD_MASK_4;
    if (classic & HotKeyService::kOption)
        mask |= XCB_MOD_MASK_1;
    if (classic & HotKeyService::kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (classic & HotKeyService::kControl)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

X11HotKeyService::X11HotKeyService(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {}

X11HotKeyService::~X11HotKeyService() {
    for (const auto& [ref, grabs] : registrations_)
        ungrab(grabs);
    xcb_flush(connection_);
}

HotKeyService::Status X11HotKeyService::installHandler(HandlerFunction function, const EventType*,
                                                       std::uint32_t, void* userData,
                                                       HandlerRef* outRef) {
    return handlers_.install(function, userData, nextRef_, outRef);
}

std::uint16_t X11HotKeyService::numLockMask() {
    XcbPtr<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!reply || !symbols_)
        return XCB_MOD_MASK_2;
    XcbPtr<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols_.get(), kNumLockKeysym));
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            xcb_keycode_t code = codes[mod * perModifier + i];
            for (const xcb_keycode_t* n = numLock.get(); n && code && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return static_cast<std::uint16_t>(1u << mod);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

// The grab must also hold while CapsLock or NumLock is on, so each combination is grabbed
// with those modifiers added as well.
std::vector<std::uint16_t> X11HotKeyService::ignoredVariants() {
    const std::uint16_t num = numLockMask();
    return {0, XCB_MOD_MASK_LOCK, num, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num)};
}

HotKeyService::Status X11HotKeyService::registerHotKey(std::uint32_t keyCode,
                                                       std::uint32_t modifiers, HotKeyId,
                                                       std::uint32_t, RegistrationRef* outRef) {
    const std::uint32_t keysym = keysymForVirtualKey(keyCode);
    if (keysym == 0 || !symbols_ || !outRef)
        return kParamErr;
    XcbPtr<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_.get(), keysym));
    if (!keycodes || *keycodes.get() == XCB_NO_SYMBOL)
        return kParamErr;

    const std::uint16_t mods = xModifiersFor(modifiers);
    std::vector<Grab> grabs;
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        for (std::uint16_t extra : ignoredVariants()) {
            const std::uint16_t m = mods | extra;
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, m, *k,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            grabs.push_back({*k, m});
        }
    }
    Status status = 0;
    for (xcb_void_cookie_t cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error && status == 0)
            status = error->error_code == XCB_ACCESS ? kHotKeyExistsErr : kParamErr;
    }
    if (status != 0) {
        g_debug("key grab refused (%s): the hot key stays without effect",
                status == kHotKeyExistsErr ? "another program holds the combination"
                                           : "the server rejected it");
        // Ungrabbing what another client holds does not touch its grab.
        ungrab(grabs);
        xcb_flush(connection_);
        return status;
    }
    RegistrationRef ref = nextRef_++;
    registrations_[ref] = std::move(grabs);
    *outRef = ref;
    return 0;
}

void X11HotKeyService::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& g : grabs)
        xcb_ungrab_key(connection_, g.keycode, root_, g.modifiers);
}

void X11HotKeyService::unregisterHotKey(RegistrationRef ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end())
        return;
    ungrab(it->second);
    xcb_flush(connection_);
    registrations_.erase(it);
}

void X11HotKeyService::removeHandler(HandlerRef ref) {
    handlers_.remove(ref);
}

bool X11HotKeyService::handleEvent(const xcb_generic_event_t* event) {
    if (!event)
        return false;
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        repeats_.released(release->detail, release->time);
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const std::uint16_t state = press->state & 0xff;
    bool matched = false;
    for (const auto& [ref, grabs] : registrations_) {
        for (const Grab& g : grabs) {
            if (g.keycode == press->detail && g.modifiers == state)
                matched = true;
        }
    }
    if (!matched)
        return false;
    // Holding the combination down is one press, not one per repeat.
    if (repeats_.isRepeat(press->detail, press->time))
        return true;
    handlers_.press();
    return true;
}

}  // namespace lm
