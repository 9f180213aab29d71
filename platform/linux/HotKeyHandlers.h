#pragma once

#include <cstdint>
#include <map>

#include "platform/HotKeyService.h"

namespace lm {

// The handlers installed on a hot key service and how a press reaches them: the newest
// first, the next one only when a handler declines the press. Every service keeps one.
class HotKeyHandlers {
  public:
    using Ref = HotKeyService::HandlerRef;

    // Installs a handler under the service's next reference (`nextRef`, a counter the
    // service shares with its registrations).
    HotKeyService::Status install(HotKeyService::HandlerFunction function, void* userData,
                                  std::uint64_t& nextRef, Ref* outRef) {
        if (!function || !outRef)
            return HotKeyService::kParamErr;
        const Ref ref = nextRef++;
        handlers_[ref] = {function, userData};
        *outRef = ref;
        return HotKeyService::kNoErr;
    }
    void remove(Ref ref) { handlers_.erase(ref); }

    // One press. Runs on a copy: a handler may remove itself or another one meanwhile.
    void press() const {
        const auto handlers = handlers_;
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            if (it->second.function(it->second.userData) != HotKeyService::kEventNotHandled)
                break;
        }
    }

  private:
    struct Handler {
        HotKeyService::HandlerFunction function;
        void* userData;
    };
    std::map<Ref, Handler> handlers_;
};

}  // namespace lm
