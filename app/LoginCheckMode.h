#pragma once

#include <string>

#include "platform/Environment.h"
#include "platform/LoginService.h"

namespace lm {

// The login-item report (and, with registerItem, a register/unregister round trip) written
// to `out`; returns the exit status.
int loginItemCheck(bool registerItem, LoginService& service, const std::string& bundlePath,
                   TextSink& out);

}  // namespace lm
