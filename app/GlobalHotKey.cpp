#include "app/GlobalHotKey.h"

#include <utility>

namespace lm {

namespace {
constexpr std::uint32_t fourCharCode(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kEventClassKeyboard = fourCharCode("keyb");
constexpr std::uint32_t kEventHotKeyPressed = 5;
constexpr HotKeyService::Status kEventNotHandled = HotKeyService::kEventNotHandled;
}  // namespace

GlobalHotKey::GlobalHotKey(HotKeyService& service, std::function<void()> action)
    : service_(service), action(std::move(action)) {}

std::unique_ptr<GlobalHotKey> GlobalHotKey::make(HotKeyService& service, std::uint32_t keyCode,
                                                 std::uint32_t modifiers,
                                                 std::function<void()> action) {
    std::unique_ptr<GlobalHotKey> key(new GlobalHotKey(service, std::move(action)));
    const HotKeyService::EventType types[] = {{kEventClassKeyboard, kEventHotKeyPressed}};

    HotKeyService::HandlerRef handlerRef = 0;
    if (service.installHandler(&GlobalHotKey::handle, types, 1, key.get(), &handlerRef) != 0)
        return nullptr;
    key->handler = handlerRef;

    HotKeyService::RegistrationRef registration = 0;
    if (service.registerHotKey(keyCode, modifiers, {fourCharCode("LDGM"), 1}, 0, &registration) !=
        0) {
        service.removeHandler(*key->handler);
        key->handler.reset();
        return nullptr;
    }
    key->ref = registration;
    return key;
}

GlobalHotKey::~GlobalHotKey() {
    if (ref)
        service_.unregisterHotKey(*ref);
    if (handler)
        service_.removeHandler(*handler);
}

HotKeyService::Status GlobalHotKey::handle(void* userData) {
    if (!userData)
        return kEventNotHandled;
    static_cast<GlobalHotKey*>(userData)->action();
    return 0;
}

}  // namespace lm
