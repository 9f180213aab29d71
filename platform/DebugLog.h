#pragma once

#include <string_view>

namespace lm {

// Why something a user expects stays missing (no tray icon, no hot key, no GPU value):
// lines for whoever runs the program with its debug output switched on, never part of
// its own output.
class DebugLog {
  public:
    virtual ~DebugLog() = default;
    virtual void note(std::string_view line) = 0;
};

// The system's debug log: GLib's, shown with G_MESSAGES_DEBUG=ledgemeter.
DebugLog& systemDebugLog();

}  // namespace lm
