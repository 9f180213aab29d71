#include <glib.h>

#include <string>

#include "platform/DebugLog.h"

namespace lm {
namespace {

// GLib prints it only when G_MESSAGES_DEBUG names the program's log domain (or "all").
class GLibDebugLog final : public DebugLog {
  public:
    void note(std::string_view line) override {
        g_debug("%.*s", static_cast<int>(line.size()), line.data());
    }
};

// GLib writes debug lines to standard output by default, where they would mix with the
// program's own output (the command-line modes); every GLib line goes to standard error.
const bool kLogToStandardError = (g_log_writer_default_set_use_stderr(TRUE), true);

}  // namespace

DebugLog& systemDebugLog() {
    static GLibDebugLog log;
    return log;
}

}  // namespace lm
