#pragma once

#include <optional>
#include <string>

#include "platform/LoginService.h"

namespace lm::LoginItem {

// Registers (true) or unregisters (false) the application; the service's error on failure.
std::optional<LoginError> set(LoginService& service, bool enabled);

// The words for a registration status.
std::string statusText(int status);

// How the application describes itself to the login service.
LoginEntry entry();

}  // namespace lm::LoginItem
