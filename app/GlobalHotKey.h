#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/HotKeyService.h"

namespace lm {

// One system-wide key combination that calls `action` on every press. Exists only while
// registered: construction that fails leaves nothing installed, release unregisters.
class GlobalHotKey {
  public:
    // Nothing when the handler cannot be installed or the combination cannot be registered.
    static std::unique_ptr<GlobalHotKey> make(HotKeyService& service, std::uint32_t keyCode,
                                              std::uint32_t modifiers,
                                              std::function<void()> action);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Whether presses reach the action now (a desktop portal binds late and may lose it).
    bool isBound() const { return ref && service_.isBound(*ref); }

    // What the service calls on a press; -9874 (not handled) without an object.
    static HotKeyService::Status handle(void* userData);

  private:
    GlobalHotKey(HotKeyService& service, std::function<void()> action);

    HotKeyService& service_;
    std::optional<HotKeyService::RegistrationRef> ref;
    std::optional<HotKeyService::HandlerRef> handler;
    const std::function<void()> action;
};

}  // namespace lm
