#pragma once

#include <string_view>

namespace lm {

// The program's log, in two levels (a third is the documented line form of the second).
//  - warning: what the user must know because something they expect stays missing or is
//    lost (no tray host, the hot key held by another program, settings not saved). One
//    German line on standard error, always, "ledgemeter: " before it.
//  - debug: why, for whoever looks: English lines shown with G_MESSAGES_DEBUG=ledgemeter.
class Log {
  public:
    virtual ~Log() = default;
    // The line without the program's prefix and without a line feed.
    virtual void warning(std::string_view line) = 0;
    virtual void debug(std::string_view line) = 0;
};

// The running program's log: warnings on standard error, debug lines through GLib's log
// under the "ledgemeter" domain.
Log& systemLog();

}  // namespace lm
