#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/Environment.h"
#include "platform/Log.h"

namespace lm {

// GLib's debug log under the program's domain: shown when G_MESSAGES_DEBUG names
// "ledgemeter" (or "all"), on standard error.
void glibDebugLine(std::string_view line);

// The log systemLog() is, on the given stream and environment (tests give their own):
// warnings and traced lines are written to `errors`, one write a line; debug lines go to
// `debugLine`.
std::unique_ptr<Log> makeStandardLog(const Environment& environment, TextSink& errors,
                                     std::function<void(std::string_view)> debugLine =
                                         glibDebugLine);

}  // namespace lm
