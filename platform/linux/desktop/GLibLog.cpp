#include "platform/linux/desktop/GLibLog.h"

#include <glib.h>

#include <string>
#include <utility>

namespace lm {
namespace {

class StandardLog final : public Log {
  public:
    StandardLog(const Environment& environment, TextSink& errors,
                std::function<void(std::string_view)> debugLine)
        // Only exactly "1", as every switch of the program: "true" or " 1" do nothing.
        : tracing_(environment.get("LEDGEMETER_DEBUG") == "1"),
          errors_(errors),
          debugLine_(std::move(debugLine)) {}

    // One write a line, so it never mixes with another writer's.
    void warning(std::string_view line) override {
        std::string text = "ledgemeter: ";
        text += line;
        text += '\n';
        errors_.write(text);
    }

    void debug(std::string_view line) override { debugLine_(line); }

    bool tracing() const override { return tracing_; }

    void trace(std::string_view line) override {
        if (tracing_)
            errors_.write(line);
    }

  private:
    const bool tracing_;
    TextSink& errors_;
    std::function<void(std::string_view)> debugLine_;
};

// GLib writes debug lines to standard output by default, where they would mix with the
// program's own output (the command-line modes); every GLib line goes to standard error.
const bool kLogToStandardError = (g_log_writer_default_set_use_stderr(TRUE), true);

}  // namespace

void glibDebugLine(std::string_view line) {
    g_debug("%.*s", static_cast<int>(line.size()), line.data());
}

std::unique_ptr<Log> makeStandardLog(const Environment& environment, TextSink& errors,
                                     std::function<void(std::string_view)> debugLine) {
    return std::make_unique<StandardLog>(environment, errors, std::move(debugLine));
}

Log& systemLog() {
    static const std::unique_ptr<Log> log = makeStandardLog(processEnvironment(), standardError());
    return *log;
}

}  // namespace lm
