#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop/GLibLog.h"
#include "support/FakeEnvironment.h"

namespace lm::test {
namespace {

enum class Level { Warning, Debug, Trace };

// What each level writes, and where, under each value of LEDGEMETER_DEBUG. Whether GLib
// shows a debug line (G_MESSAGES_DEBUG) is GLib's decision: the log hands every one over.
TEST(StandardLog, EachLevelGoesWhereItsSwitchSays) {
    const std::string traced = "mouse=(397.0, 565.0) inCollapsed=true expanded=false\n";
    struct Case {
        const char* name;
        std::optional<std::string> ledgemeterDebug;
        Level level;
        std::string line;
        std::vector<std::string> errors;      // the writes on standard error
        std::vector<std::string> debugLines;  // handed to GLib
    } cases[] = {
        {"a warning, always", std::nullopt, Level::Warning,
         "Einstellung nicht gespeichert: settings.ini: Keine Berechtigung",
         {"ledgemeter: Einstellung nicht gespeichert: settings.ini: Keine Berechtigung\n"}, {}},
        {"a warning beside the debug switch", "1", Level::Warning, "kein Tray-Host",
         {"ledgemeter: kein Tray-Host\n"}, {}},
        {"a debug line, to GLib only", std::nullopt, Level::Debug, "no session bus", {},
         {"no session bus"}},
        {"a debug line, also under the switch", "1", Level::Debug, "no session bus", {},
         {"no session bus"}},
        {"a documented line under exactly 1, as it is", "1", Level::Trace, traced, {traced}, {}},
        {"no documented line without the switch", std::nullopt, Level::Trace, traced, {}, {}},
        {"nor under true", "true", Level::Trace, traced, {}, {}},
        {"nor under 01", "01", Level::Trace, traced, {}, {}},
        {"nor under a space and 1", " 1", Level::Trace, traced, {}, {}},
        {"nor under 1 and a space", "1 ", Level::Trace, traced, {}, {}},
        {"nor under an empty value", "", Level::Trace, traced, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment environment;
        if (c.ledgemeterDebug)
            environment.values["LEDGEMETER_DEBUG"] = *c.ledgemeterDebug;
        CapturingTextSink errors;
        std::vector<std::string> debugLines;
        auto log = makeStandardLog(environment, errors,
                                   [&](std::string_view line) { debugLines.emplace_back(line); });
        EXPECT_EQ(log->tracing(), c.ledgemeterDebug == "1");
        switch (c.level) {
            case Level::Warning:
                log->warning(c.line);
                break;
            case Level::Debug:
                log->debug(c.line);
                break;
            case Level::Trace:
                log->trace(c.line);
                break;
        }
        EXPECT_EQ(errors.writes, c.errors);
        EXPECT_EQ(debugLines, c.debugLines);
    }
}

}  // namespace
}  // namespace lm::test
