#pragma once

#include <string_view>

namespace lm {

// The program's log, in two levels:
//  - warning: what the user must know because something they expect is missing or lost
//    (no tray host, the hot key held by another program, settings not saved). One German
//    line on standard error, always, "ledgemeter: " before it.
//  - debug: why, for whoever looks: English lines shown with G_MESSAGES_DEBUG=ledgemeter.
//    The lines LEDGEMETER_DEBUG=1 promises (the screen, the pointer, the panel) are debug
//    lines in a documented form of their own: traced, written exactly as given.
class Log {
  public:
    virtual ~Log() = default;
    // The line without the program's prefix and without a line feed.
    virtual void warning(std::string_view line) = 0;
    virtual void debug(std::string_view line) = 0;

    // Whether LEDGEMETER_DEBUG=1 asked for the documented lines: whoever writes them may
    // skip measuring for them when not.
    virtual bool tracing() const = 0;
    // One documented line, line feed included; nothing unless tracing().
    virtual void trace(std::string_view line) = 0;
};

// The running program's log: warnings and traced lines on standard error, debug lines
// through GLib's log under the "ledgemeter" domain.
Log& systemLog();

}  // namespace lm
