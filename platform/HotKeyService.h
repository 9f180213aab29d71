#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/Result.h"

namespace lm {

// A key and the modifiers held with it, named as X, XKB and the desktop's shortcuts portal
// name them: the key by its keysym name ("n", "F12"), the modifiers by their usual names.
struct KeyCombination {
    enum Modifier : unsigned {
        Control = 1u << 0,
        Alt = 1u << 1,
        Shift = 1u << 2,
        Super = 1u << 3,
    };
    std::string_view key;
    unsigned modifiers = 0;  // Modifier bits
};

// One combination bound to its callback. Releasing it unbinds the combination; it must not
// outlive the service that made it.
class HotKeyBinding {
  public:
    virtual ~HotKeyBinding() = default;
    // Whether presses reach the callback now. A service that binds in the background (a
    // desktop portal) says no until the desktop has bound it, and again once the binding is
    // lost; one that binds at once says yes.
    virtual bool isBound() const = 0;
};

// System-wide key combinations.
class HotKeyService {
  public:
    virtual ~HotKeyService() = default;
    // Binds `combination` so that every press of it calls `pressed` on the main thread, for as
    // long as the returned binding lives; why not (one German line) when it cannot.
    virtual Result<std::unique_ptr<HotKeyBinding>> bind(const KeyCombination& combination,
                                                        std::function<void()> pressed) = 0;
};

}  // namespace lm
