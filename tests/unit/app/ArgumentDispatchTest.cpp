#include <gtest/gtest.h>

#include <cmath>

#include "app/ArgumentDispatch.h"

namespace lm {
namespace {

using Kind = ModeChoice::Kind;

ModeChoice mode(Kind kind, std::string path = {}, double seconds = 0,
               RemoteCommand command = RemoteCommand::ToggleHud) {
    return {kind, std::move(path), seconds, command};
}

ModeChoice sampleWithDetails(double seconds) {
    ModeChoice choice = mode(Kind::Sample, "", seconds);
    choice.details = true;
    return choice;
}

struct DispatchCase {
    const char* name;
    std::vector<std::string> args;
    ModeChoice expected;
};

class ArgumentDispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(ArgumentDispatchTest, ChoosesTheFirstSwitchInTheFixedOrder) {
    const DispatchCase& c = GetParam();
    std::vector<std::string> args{"/usr/bin/ledgemeter"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(chooseMode(args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentDispatchTest,
    testing::Values(
        DispatchCase{"none", {}, mode(Kind::Application, "", 0)},
        DispatchCase{"unrelated", {"-psn_0_1234", "--verbose"}, mode(Kind::Application, "", 0)},
        DispatchCase{
            "benchThenSnapshot", {"--bench", "--snapshot", "a.png"}, mode(Kind::Snapshot, "a.png", 0)},
        DispatchCase{
            "snapshotThenBench", {"--snapshot", "a.png", "--bench"}, mode(Kind::Snapshot, "a.png", 0)},
        DispatchCase{"snapshotTakesNextWhateverItIs",
                     {"--snapshot", "--bench"},
                     mode(Kind::Snapshot, "--bench", 0)},
        DispatchCase{"snapshotLastFallsThrough", {"--bench", "--snapshot"}, mode(Kind::Bench, "", 0)},
        DispatchCase{"snapshotAlone", {"--snapshot"}, mode(Kind::MissingValue, "--snapshot", 0)},
        DispatchCase{"statusBeatsRegister",
                     {"--login-register", "--login-status"},
                     mode(Kind::LoginStatus, "", 0)},
        DispatchCase{"register", {"--login-register"}, mode(Kind::LoginRegister, "", 0)},
        DispatchCase{
            "registerBeatsBench", {"--bench", "--login-register"}, mode(Kind::LoginRegister, "", 0)},
        DispatchCase{"benchBeatsSample", {"--sample", "3", "--bench"}, mode(Kind::Bench, "", 0)},
        DispatchCase{"sampleDecimal", {"--sample", "2.5"}, mode(Kind::Sample, "", 2.5)},
        DispatchCase{"sampleExponent", {"--sample", "1e1"}, mode(Kind::Sample, "", 10)},
        DispatchCase{"sampleZero", {"--sample", "0"}, mode(Kind::Sample, "", 0)},
        DispatchCase{"sampleNegative", {"--sample", "-3"}, mode(Kind::Sample, "", -3)},
        DispatchCase{"sampleWord", {"--sample", "abc"}, mode(Kind::Sample, "", 5)},
        DispatchCase{"sampleComma", {"--sample", "2,5"}, mode(Kind::Sample, "", 5)},
        DispatchCase{"sampleLeadingBlank", {"--sample", " 2"}, mode(Kind::Sample, "", 5)},
        DispatchCase{"sampleTrailingUnit", {"--sample", "2s"}, mode(Kind::Sample, "", 5)},
        DispatchCase{"sampleEmpty", {"--sample", ""}, mode(Kind::Sample, "", 5)},
        DispatchCase{
            "sampleFirstOccurrence", {"--sample", "2", "--sample", "7"}, mode(Kind::Sample, "", 2)},
        DispatchCase{"sampleLast", {"--sample"}, mode(Kind::MissingValue, "--sample", 0)},
        DispatchCase{"sampleDetails", {"--sample", "2", "--details"}, sampleWithDetails(2)},
        DispatchCase{"detailsFirst", {"--details", "--sample", "3"}, sampleWithDetails(3)},
        DispatchCase{"detailsIsNoSampleValue", {"--sample", "--details"}, sampleWithDetails(5)},
        DispatchCase{"detailsAlone", {"--details"}, mode(Kind::Application)},
        DispatchCase{"detailsOnlyWithSample", {"--bench", "--details"}, mode(Kind::Bench)},
        DispatchCase{"sampleLastAfterAValue", {"--snapshot", "--sample"}, mode(Kind::Snapshot, "--sample", 0)},
        DispatchCase{"help", {"--help"}, mode(Kind::Help)},
        DispatchCase{"helpBeatsEveryMode", {"--snapshot", "a.png", "--version", "--help"}, mode(Kind::Help)},
        DispatchCase{"versionBeatsModes", {"--sample", "3", "--version"}, mode(Kind::Version)},
        DispatchCase{"helpBeatsAMissingValue", {"--help", "--snapshot"}, mode(Kind::Help)},
        DispatchCase{"toggle", {"--toggle"}, mode(Kind::Remote, "", 0, RemoteCommand::ToggleHud)},
        DispatchCase{"togglePin", {"--toggle-pin"}, mode(Kind::Remote, "", 0, RemoteCommand::TogglePin)},
        DispatchCase{"quit", {"--quit"}, mode(Kind::Remote, "", 0, RemoteCommand::Quit)},
        DispatchCase{"toggleBeforePinAndQuit", {"--quit", "--toggle-pin", "--toggle"},
                     mode(Kind::Remote, "", 0, RemoteCommand::ToggleHud)},
        DispatchCase{"sampleBeatsRemote", {"--toggle", "--sample", "2"}, mode(Kind::Sample, "", 2)},
        DispatchCase{"setNotch", {"--set-notch", "200x32"}, mode(Kind::SetNotch, "200x32")},
        DispatchCase{"setNotchNone", {"--set-notch", "none"}, mode(Kind::SetNotch, "none")},
        DispatchCase{"setNotchLast", {"--set-notch"}, mode(Kind::MissingValue, "--set-notch")},
        DispatchCase{"remoteBeatsAMissingValue", {"--quit", "--sample"},
                     mode(Kind::Remote, "", 0, RemoteCommand::Quit)},
        DispatchCase{"toggleWithValueIsNoSwitch", {"--toggle=1", "--Quit"}, mode(Kind::Application)},
        DispatchCase{"wrongCase", {"--BENCH", "--Sample", "3"}, mode(Kind::Application, "", 0)},
        DispatchCase{"appendedValue", {"--bench=1", "--sample=3"}, mode(Kind::Application, "", 0)}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST(ArgumentDispatch, ProgramPathIsSearchedToo) {
    EXPECT_EQ(chooseMode({"--bench"}).kind, Kind::Bench);
}

TEST(ArgumentDispatch, NonFiniteSampleValuesPassUnchanged) {
    EXPECT_TRUE(std::isinf(chooseMode({"x", "--sample", "inf"}).seconds));
    EXPECT_TRUE(std::isnan(chooseMode({"x", "--sample", "nan"}).seconds));
}

}  // namespace
}  // namespace lm
