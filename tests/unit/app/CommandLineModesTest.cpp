#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ArgumentDispatch.h"
#include "app/CommandLineModes.h"
#include "support/FakeEnvironment.h"

namespace lm::test {
namespace {

TEST(Usage, NamesEverySwitchTheCommandLineKnows) {
    const std::string usage = usageText();
    for (const char* flag : {"--sample", "--bench", "--snapshot", "--login-status",
                             "--login-register", "--toggle", "--toggle-pin", "--quit",
                             "--set-notch", "--help", "--version"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
        // And each is a switch there, not just a word in the help.
        EXPECT_NE(chooseMode({"ledgemeter", flag, "1"}).kind, ModeChoice::Kind::Application)
            << flag;
    }
    for (const char* variable : {"LEDGEMETER_NOTCH", "LEDGEMETER_PIN", "LEDGEMETER_FAKEHOVER",
                                 "LEDGEMETER_SELFTEST", "LEDGEMETER_DEBUG", "notch="}) {
        EXPECT_NE(usage.find(variable), std::string::npos) << variable;
    }
}

struct RemoteCase {
    const char* name;
    RemoteCommand command;
    RemoteResult result;
    std::string error;  // what the sender says came back
    int status;
    std::vector<std::string> lines;
};

class RemoteSwitches : public testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteSwitches, OneLineAndStatusOneUnlessDelivered) {
    const RemoteCase& c = GetParam();
    CapturingTextSink err;
    std::vector<RemoteCommand> sent;
    const int status = remoteCommand(
        c.command,
        [&](RemoteCommand command, std::string& error) {
            sent.push_back(command);
            error = c.error;
            return c.result;
        },
        err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sent, std::vector<RemoteCommand>{c.command});
    EXPECT_EQ(err.writes, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteSwitches,
    testing::Values(
        RemoteCase{"delivered", RemoteCommand::ToggleHud, RemoteResult::Delivered, "", 0, {}},
        RemoteCase{"notRunning",
                   RemoteCommand::Quit,
                   RemoteResult::NotRunning,
                   "",
                   1,
                   {"ledgemeter: Ledge Meter l\u00e4uft nicht\n"}},
        RemoteCase{"noBus",
                   RemoteCommand::TogglePin,
                   RemoteResult::NoBus,
                   "",
                   1,
                   {"ledgemeter: --toggle-pin braucht einen D-Bus-Sitzungsbus, und es ist "
                    "keiner erreichbar\n"}},
        // GLib's own English words for a timeout never reach the user.
        RemoteCase{"busSilent",
                   RemoteCommand::Quit,
                   RemoteResult::BusSilent,
                   "Timeout was reached",
                   1,
                   {"ledgemeter: --quit: der D-Bus-Sitzungsbus antwortet nicht\n"}},
        RemoteCase{"noAnswer",
                   RemoteCommand::ToggleHud,
                   RemoteResult::NoAnswer,
                   "Timeout was reached",
                   1,
                   {"ledgemeter: --toggle: Ledge Meter antwortet nicht\n"}},
        RemoteCase{"badReply",
                   RemoteCommand::TogglePin,
                   RemoteResult::BadReply,
                   "(s)",
                   1,
                   {"ledgemeter: --toggle-pin: unerwartete Antwort vom Typ (s)\n"}},
        RemoteCase{"failed",
                   RemoteCommand::ToggleHud,
                   RemoteResult::Failed,
                   "No such method",
                   1,
                   {"ledgemeter: --toggle: No such method\n"}},
        // Another program's text: shown, never acted on by the terminal, one bounded line.
        RemoteCase{"failedWithEscapes",
                   RemoteCommand::ToggleHud,
                   RemoteResult::Failed,
                   "\x1b[2J\x1b]0;pwned\x07" "first\nsecond\r\n" + std::string(5000, 'x'),
                   1,
                   {"ledgemeter: --toggle: [2J ]0;pwned first second " + std::string(173, 'x') +
                    "\u2026\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lm::test
