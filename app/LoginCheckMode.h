#pragma once

#include <string>

#include "platform/Environment.h"
#include "platform/LoginService.h"

namespace lm {

// The login-item report (and, with registerItem, a register/unregister round trip) written
// to `out`; returns the exit status: 1 when the registration failed or the output could not
// be written.
int loginItemCheck(bool registerItem, LoginService& service, const std::string& bundlePath,
                   TextSink& out);

}  // namespace lm
