#pragma once

#include <string>

#include "platform/LoginService.h"

namespace lm::LoginItem {

// Registers (true) or unregisters (false) the application; the service's reason on failure.
Result<> set(LoginService& service, bool enabled);

// The words for a registration state.
std::string statusText(AutostartState state);

// How the application describes itself to the login service.
LoginEntry entry();

}  // namespace lm::LoginItem
