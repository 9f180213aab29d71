/*
 * Grabs key combinations on the root window and runs a callback when one is pressed. bind()
 * translates the key name and modifiers, grabs all variants and stores them under an id; the
 * Binding it returns gives them back through release() when destroyed. Key events have to be
 * passed to handleEvent(), releases included, since the repeat check is fed by both kinds. The
 * service may go before its bindings: a shared liveness token tells them not to call back.
 */
#include "platform/linux/x11/X11HotKeys.h"

#include <glib.h>

#include <string>
#include <utility>

#include "platform/linux/x11/XConnection.h"

namespace lm {

namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
// The function keysyms follow one another without gaps, so F1 plus an offset reaches the others up
// to F35.
constexpr xcb_keysym_t kF1Keysym = 0xffbe;
constexpr int kFunctionKeys = 35;

// Keys named by a word, with their keysyms.
constexpr struct {
    std::string_view name;
    xcb_keysym_t keysym;
} kNamedKeys[] = {
    {"space", 0x0020},     {"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09},
    {"BackSpace", 0xff08}, {"Delete", 0xffff}, {"Insert", 0xff63}, {"Home", 0xff50},
    {"End", 0xff57},       {"Prior", 0xff55},  {"Next", 0xff56},   {"Left", 0xff51},
    {"Up", 0xff52},        {"Right", 0xff53},  {"Down", 0xff54},   {"Print", 0xff61},
};

}  // namespace

std::optional<xcb_keysym_t> keysymFromName(std::string_view name) {
    // The keysyms of the Latin letters and the digits are their ASCII codes.
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return static_cast<xcb_keysym_t>(c);
        return std::nullopt;
    }
    if (name.size() <= 3 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name.size() == 3) {
            if (name[2] < '0' || name[2] > '9')
                return std::nullopt;
            // "F12" gives 1 * 10 + 2 = 12 and so F1 plus 11. "F0" and "F05" do not get here, as
            // the first digit must be 1 to 9, and "F36" is turned down by the limit below.
            n = n * 10 + (name[2] - '0');
        }
        if (n <= kFunctionKeys)
            return kF1Keysym + static_cast<xcb_keysym_t>(n - 1);
        return std::nullopt;
    }
    for (const auto& named : kNamedKeys) {
        if (named.name == name)
            return named.keysym;
    }
    return std::nullopt;
}

std::uint16_t xModifiersFor(unsigned modifiers) {
    static constexpr struct {
        unsigned modifier;
        std::uint16_t mask;
    } kMasks[] = {
        {KeyCombination::Control, XCB_MOD_MASK_CONTROL},
        {KeyCombination::Alt, XCB_MOD_MASK_1},
        {KeyCombination::Shift, XCB_MOD_MASK_SHIFT},
        {KeyCombination::Super, XCB_MOD_MASK_4},
    };
    // Bits of `modifiers` that the table does not list add nothing to the mask.
    std::uint16_t mask = 0;
    for (const auto& m : kMasks) {
        if (modifiers & m.modifier)
            mask |= m.mask;
    }
    return mask;
}

// Ungrabs the combination when released, unless the service went first.
class X11HotKeyService::Binding final : public HotKeyBinding {
  public:
    Binding(X11HotKeyService& service, std::uint64_t id)
        : service_(service), id_(id), alive_(service.alive_) {}
    ~Binding() override {
        if (!alive_.expired())
            service_.release(id_);
    }
    // A Binding is made only after all its grabs were granted, so it counts as bound for as long
    // as the service lives.
    bool isBound() const override { return !alive_.expired(); }

  private:
    X11HotKeyService& service_;
    const std::uint64_t id_;
    const std::weak_ptr<bool> alive_;
};

X11HotKeyService::X11HotKeyService(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {}

X11HotKeyService::~X11HotKeyService() {
    // Must come first: bindings that outlive the service then see the token expired and leave the
    // service alone.
    alive_.reset();
    for (const auto& [id, bound] : bindings_)
        ungrab(bound.grabs);
    // Requests wait in XCB's buffer; the flush sends the ungrabs now instead of with some later
    // request.
    xcb_flush(connection_);
}

// Looks up which modifier bit NumLock has in the server's current mapping, as that is a matter of
// configuration. Mod2, the usual place, is the answer when the mapping, the symbol table or the
// key itself cannot be found.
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
            // The mapping is eight rows of `perModifier` keycodes, in the order Shift, Lock,
            // Control, Mod1 to Mod5; a zero is an unused slot. NumLock found in row 4 gives 1 <<
            // 4, which is Mod2.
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
    // X matches a grab's modifiers exactly, hence four entries: neither lock, CapsLock, NumLock,
    // both. With NumLock on Mod2 these are 0, 0x02, 0x10 and 0x12.
    return {0, XCB_MOD_MASK_LOCK, num, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num)};
}

// Succeeds only as a whole: if one grab is refused, those already granted are given back and
// nothing is stored. Failures come back as an Error with a text in German. It waits for the
// server's answers, so the result is final on return.
Result<std::unique_ptr<HotKeyBinding>> X11HotKeyService::bind(const KeyCombination& combination,
                                                              std::function<void()> pressed) {
    const std::optional<xcb_keysym_t> keysym = keysymFromName(combination.key);
    if (!keysym)
        return Error{"Unbekannte Taste \u201e" + std::string(combination.key) + "\u201c"};
    if (!symbols_)
        return Error{"Tastenk\u00fcrzel ohne Verbindung zum X-Server"};
    XcbPtr<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_.get(), *keysym));
    if (!keycodes || *keycodes.get() == XCB_NO_SYMBOL)
        return Error{"Die Taste \u201e" + std::string(combination.key) +
                     "\u201c fehlt auf dieser Tastatur"};

    const std::uint16_t mods = xModifiersFor(combination.modifiers);
    std::vector<Grab> grabs;
    std::vector<xcb_void_cookie_t> cookies;
    // One keysym can sit on several keycodes, and each gets its own four grabs. The list ends with
    // XCB_NO_SYMBOL.
    for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        for (std::uint16_t extra : ignoredVariants()) {
            const std::uint16_t m = mods | extra;
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, m, *k,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            grabs.push_back({*k, m});
        }
    }
    // The first refused grab says why: another client holds it, or the server refused it.
    std::optional<bool> heldElsewhere;
    // All grabs are sent before the first check waits. The loop goes on after a refusal because
    // XCB keeps the errors of checked requests until they are collected.
    for (xcb_void_cookie_t cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error && !heldElsewhere)
            heldElsewhere = error->error_code == XCB_ACCESS;
    }
    if (heldElsewhere) {
        g_debug(
            "key grab refused (%s): the hot key stays without effect",
            *heldElsewhere ? "another program holds the combination" : "the server rejected it");
        // Ungrabbing what another client holds does not touch its grab.
        ungrab(grabs);
        xcb_flush(connection_);
        return Error{*heldElsewhere ? "Die Tastenkombination h\u00e4lt schon ein anderes Programm"
                                    : "Der X-Server lehnt die Tastenkombination ab"};
    }
    // The Binding holds an id rather than a reference into `bindings_`, so release() can look it
    // up and do nothing if the entry is gone.
    const std::uint64_t id = nextId_++;
    bindings_[id] = {std::move(grabs), std::move(pressed)};
    return std::unique_ptr<HotKeyBinding>(std::make_unique<Binding>(*this, id));
}

void X11HotKeyService::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& g : grabs)
        xcb_ungrab_key(connection_, g.keycode, root_, g.modifiers);
}

void X11HotKeyService::release(std::uint64_t id) {
    auto it = bindings_.find(id);
    if (it == bindings_.end())
        return;
    ungrab(it->second.grabs);
    xcb_flush(connection_);
    bindings_.erase(it);
}

bool X11HotKeyService::handleEvent(const xcb_generic_event_t* event) {
    if (!event)
        return false;
    // The top bit only marks events that another client sent with SendEvent; the type is in the
    // lower seven.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // By default X repeats a held key as pairs of release and press, so the release time is
        // noted for judging the next press. Releases are reported as not handled.
        repeats_.released(release->detail, release->time);
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Keeps the eight modifier bits and drops the mouse buttons above them, so a held button does
    // not spoil the comparison. Exact equality suffices because the lock variants are stored too:
    // Control+Alt is 0x0c, and with NumLock on Mod2 the event's 0x1c finds its own entry.
    const std::uint16_t state = press->state & 0xff;
    for (const auto& [id, bound] : bindings_) {
        for (const Grab& g : bound.grabs) {
            if (g.keycode != press->detail || g.modifiers != state)
                continue;
            // Holding the combination down is one press, not one per repeat.
            if (repeats_.isRepeat(press->detail, press->time))
                return true;
            // A copy: the callback may release its own binding.
            const std::function<void()> pressed = bound.pressed;
            if (pressed)
                pressed();
            // Leaves the loops at once: the callback may have added or removed bindings, after
            // which `bound` and the iterators may no longer be valid.
            return true;
        }
    }
    return false;
}

}  // namespace lm
