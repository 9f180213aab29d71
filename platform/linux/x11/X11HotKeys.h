#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/HotKeyService.h"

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

// Hot keys as passive key grabs on the root window: each keycode that produces the key, with
// and without the lock modifiers. A grab another client already holds refuses the binding.
// Presses arrive as KeyPress events, which the X event source hands to handleEvent().
class X11HotKeyService : public HotKeyService {
  public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root);
    ~X11HotKeyService() override;
    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    Result<std::unique_ptr<HotKeyBinding>> bind(const KeyCombination& combination,
                                                std::function<void()> pressed) override;

    // True when the event was a press of a bound combination (and was dispatched, unless it
    // only repeats a held key). Releases are noted to tell the repeats apart.
    bool handleEvent(const xcb_generic_event_t* event);

  private:
    class Binding;
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
    };
    struct Bound {
        std::vector<Grab> grabs;
        std::function<void()> pressed;
    };
    struct SymbolsFree {
        void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
    };

    std::uint16_t numLockMask();
    std::vector<std::uint16_t> ignoredVariants();
    void ungrab(const std::vector<Grab>& grabs);
    void release(std::uint64_t id);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<xcb_key_symbols_t, SymbolsFree> symbols_;
    std::map<std::uint64_t, Bound> bindings_;
    KeyRepeatFilter repeats_;
    std::uint64_t nextId_ = 1;
    // Bindings released after the service are no longer its to ungrab.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The keysym a keysym name stands for ("n" is 0x6e, "F12" 0xffc9): Latin letters and digits
// by their own character, the function keys and a few named keys; nothing for another name.
std::optional<xcb_keysym_t> keysymFromName(std::string_view name);
// The X modifier mask of a combination's modifiers (Super is Mod4, Alt Mod1).
std::uint16_t xModifiersFor(unsigned modifiers);

}  // namespace lm
