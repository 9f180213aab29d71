#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/HotKeyService.h"
#include "platform/linux/HotKeyHandlers.h"

namespace lm {

// Tells the automatic repeats of a held key from new presses: without detectable
// auto-repeat the server reports each repeat as a release and a press of the same key
// with the same time stamp (the two may straddle a millisecond tick).
class KeyRepeatFilter {
  public:
    void released(xcb_keycode_t key, xcb_timestamp_t time) { lastRelease_ = {key, time}; }
    // True when this press only repeats a key that is still held down.
    bool isRepeat(xcb_keycode_t key, xcb_timestamp_t time) const {
        return lastRelease_ && lastRelease_->key == key &&
               static_cast<xcb_timestamp_t>(time - lastRelease_->time) <= 1;
    }

  private:
    struct Release {
        xcb_keycode_t key;
        xcb_timestamp_t time;
    };
    std::optional<Release> lastRelease_;
};

// Hot keys as passive key grabs on the root window. A grab another client already holds
// makes the registration fail. Presses arrive as KeyPress events, which the X event source
// hands to handleEvent().
class X11HotKeyService : public HotKeyService {
  public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root);
    ~X11HotKeyService() override;
    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    Status installHandler(HandlerFunction function, const EventType* types, std::uint32_t typeCount,
                          void* userData, HandlerRef* outRef) override;
    Status registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId id,
                          std::uint32_t options, RegistrationRef* outRef) override;
    void unregisterHotKey(RegistrationRef ref) override;
    void removeHandler(HandlerRef ref) override;

    // True when the event was a press of a registered combination (and was dispatched, unless
    // it only repeats a held key). Releases are noted to tell the repeats apart.
    bool handleEvent(const xcb_generic_event_t* event);

  private:
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };
    struct SymbolsFree {
        void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
    };

    std::uint16_t numLockMask();
    std::vector<std::uint16_t> ignoredVariants();
    void ungrab(const std::vector<Grab>& grabs);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<xcb_key_symbols_t, SymbolsFree> symbols_;
    HotKeyHandlers handlers_;
    std::map<RegistrationRef, std::vector<Grab>> registrations_;
    KeyRepeatFilter repeats_;
    std::uint64_t nextRef_ = 1;
};

// The X keysym of a classic virtual key code; 0 for a code no combination of the program uses.
std::uint32_t keysymForVirtualKey(std::uint32_t keyCode);
// The X modifier mask of classic modifier bits (Command = Super, Option = Alt).
std::uint16_t xModifiersFor(std::uint32_t classicModifiers);

}  // namespace lm
