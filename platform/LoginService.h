#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lm {

// Why a change of the registration failed, as the service reported it.
struct LoginError {
    std::string message;
    std::string domain;
    long code = 0;
};

// The registration of the running application to start when the user logs in.
class LoginService {
  public:
    // 0 not registered, 1 enabled, 2 registered but switched off (waits for the user),
    // 3 registered but the program it starts cannot be found.
    virtual int status() const = 0;
    virtual std::optional<LoginError> registerApp() = 0;
    virtual std::optional<LoginError> unregisterApp() = 0;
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
