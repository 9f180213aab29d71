#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"

namespace lm {

// Where the application's autostart entry stands.
enum class AutostartState {
    NoEntry,         // nothing starts it at login
    Enabled,         // the entry starts it at the next login
    Disabled,        // an entry switched off (hidden or not enabled): waits for the user
    ProgramMissing,  // an entry whose program cannot be found, or that cannot be read
};

// The registration of the running application to start when the user logs in.
class LoginService {
  public:
    virtual AutostartState status() const = 0;
    // Why not, one German line, when the entry cannot be written or removed.
    virtual Result<> registerApp() = 0;
    virtual Result<> unregisterApp() = 0;
    virtual ~LoginService() = default;
};

// What the registration says about the application.
struct LoginEntry {
    std::string id;        // a file-name-safe identifier, e.g. the executable's name
    std::string name;      // shown by session managers
    std::string iconName;  // may be empty
};

// The session's own registration for the running executable.
std::unique_ptr<LoginService> makeLoginService(const LoginEntry& entry);

// The absolute path of the running executable.
std::string mainBundlePath();

}  // namespace lm
