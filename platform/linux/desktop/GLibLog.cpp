#include <glib.h>

#include <string>

#include "platform/Environment.h"
#include "platform/Log.h"

namespace lm {
namespace {

class GLibLog final : public Log {
  public:
    // One write per line, so the line never mixes with another writer's.
    void warning(std::string_view line) override {
        std::string text = "ledgemeter: ";
        text += line;
        text += '\n';
        standardError().write(text);
    }

    // GLib prints it only when G_MESSAGES_DEBUG names the program's log domain (or "all").
    void debug(std::string_view line) override {
        g_debug("%.*s", static_cast<int>(line.size()), line.data());
    }
};

// GLib writes debug lines to standard output by default, where they would mix with the
// program's own output (the command-line modes); every GLib line goes to standard error.
const bool kLogToStandardError = (g_log_writer_default_set_use_stderr(TRUE), true);

}  // namespace

Log& systemLog() {
    static GLibLog log;
    return log;
}

}  // namespace lm
