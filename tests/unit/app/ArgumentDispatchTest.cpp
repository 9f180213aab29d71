#include <gtest/gtest.h>

#include <cmath>

#include "app/ArgumentDispatch.h"

namespace lm {
namespace {

using Kind = ModeChoice::Kind;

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
        DispatchCase{"none", {}, {Kind::Application, "", 0}},
        DispatchCase{"unrelated", {"-psn_0_1234", "--verbose"}, {Kind::Application, "", 0}},
        DispatchCase{
            "benchThenSnapshot", {"--bench", "--snapshot", "a.png"}, {Kind::Snapshot, "a.png", 0}},
        DispatchCase{
            "snapshotThenBench", {"--snapshot", "a.png", "--bench"}, {Kind::Snapshot, "a.png", 0}},
        DispatchCase{"snapshotTakesNextWhateverItIs",
                     {"--snapshot", "--bench"},
                     {Kind::Snapshot, "--bench", 0}},
        DispatchCase{"snapshotLastFallsThrough", {"--bench", "--snapshot"}, {Kind::Bench, "", 0}},
        DispatchCase{"snapshotAlone", {"--snapshot"}, {Kind::Application, "", 0}},
        DispatchCase{"statusBeatsRegister",
                     {"--login-register", "--login-status"},
                     {Kind::LoginStatus, "", 0}},
        DispatchCase{"register", {"--login-register"}, {Kind::LoginRegister, "", 0}},
        DispatchCase{
            "registerBeatsBench", {"--bench", "--login-register"}, {Kind::LoginRegister, "", 0}},
        DispatchCase{"benchBeatsSample", {"--sample", "3", "--bench"}, {Kind::Bench, "", 0}},
        DispatchCase{"sampleDecimal", {"--sample", "2.5"}, {Kind::Sample, "", 2.5}},
        DispatchCase{"sampleExponent", {"--sample", "1e1"}, {Kind::Sample, "", 10}},
        DispatchCase{"sampleZero", {"--sample", "0"}, {Kind::Sample, "", 0}},
        DispatchCase{"sampleNegative", {"--sample", "-3"}, {Kind::Sample, "", -3}},
        DispatchCase{"sampleWord", {"--sample", "abc"}, {Kind::Sample, "", 5}},
        DispatchCase{"sampleComma", {"--sample", "2,5"}, {Kind::Sample, "", 5}},
        DispatchCase{"sampleLeadingBlank", {"--sample", " 2"}, {Kind::Sample, "", 5}},
        DispatchCase{"sampleTrailingUnit", {"--sample", "2s"}, {Kind::Sample, "", 5}},
        DispatchCase{"sampleEmpty", {"--sample", ""}, {Kind::Sample, "", 5}},
        DispatchCase{
            "sampleFirstOccurrence", {"--sample", "2", "--sample", "7"}, {Kind::Sample, "", 2}},
        DispatchCase{"sampleLast", {"--sample"}, {Kind::Application, "", 0}},
        DispatchCase{"wrongCase", {"--BENCH", "--Sample", "3"}, {Kind::Application, "", 0}},
        DispatchCase{"appendedValue", {"--bench=1", "--sample=3"}, {Kind::Application, "", 0}}),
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
