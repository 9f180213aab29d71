#pragma once

#include <cstdint>

namespace lm {

// System-wide key combinations, in the roles of the classic event-manager calls: a handler
// installed on the application, and combinations registered against it. Key codes and
// modifier masks use the classic virtual-key encoding; the implementation translates them.
class HotKeyService {
  public:
    using Status = std::int32_t;  // 0 = success
    using HandlerRef = std::uint64_t;
    using RegistrationRef = std::uint64_t;
    // Called on the main thread for every press of a registered combination; returns a status.
    using HandlerFunction = Status (*)(void* userData);

    struct EventType {
        std::uint32_t eventClass = 0;
        std::uint32_t eventKind = 0;
    };
    struct HotKeyId {
        std::uint32_t signature = 0;
        std::uint32_t id = 0;
    };

    // Status values, the classic ones.
    static constexpr Status kNoErr = 0;
    static constexpr Status kParamErr = -50;
    static constexpr Status kHotKeyExistsErr = -9878;
    static constexpr Status kEventNotHandled = -9874;

    // The letter a classic virtual key code stands for, lower case; 0 for a code no
    // combination of the program uses (only the N of the ANSI layout, code 45).
    static constexpr char letterOf(std::uint32_t keyCode) { return keyCode == 45 ? 'n' : 0; }

    // Classic modifier bits.
    static constexpr std::uint32_t kCommand = 0x100;
    static constexpr std::uint32_t kShift = 0x200;
    static constexpr std::uint32_t kOption = 0x800;
    static constexpr std::uint32_t kControl = 0x1000;

    virtual ~HotKeyService() = default;
    virtual Status installHandler(HandlerFunction function, const EventType* types,
                                  std::uint32_t typeCount, void* userData, HandlerRef* outRef) = 0;
    virtual Status registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId id,
                                  std::uint32_t options, RegistrationRef* outRef) = 0;
    virtual void unregisterHotKey(RegistrationRef ref) = 0;
    virtual void removeHandler(HandlerRef ref) = 0;
    // Whether a registered combination reaches the program now. A service that binds in the
    // background (a desktop portal) says no until the desktop has bound it, and again once
    // the binding is lost; one that binds while registering says yes.
    virtual bool isBound(RegistrationRef) const { return true; }
};

}  // namespace lm
