#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/NotchSetting.h"
#include "support/FakeEnvironment.h"
#include "support/FakeSettings.h"

namespace lm::test {
namespace {

struct NotchCase {
    const char* name;
    const char* text;
    std::optional<Size> expected;
};

class NotchSizeParse : public testing::TestWithParam<NotchCase> {};

TEST_P(NotchSizeParse, AcceptsOnlyTwoPositiveFiniteNumbers) {
    EXPECT_EQ(parseNotchSize(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotchSizeParse,
                         testing::Values(NotchCase{"plain", "200x32", Size{200, 32}},
                                         NotchCase{"fractional", "200.5x32.25", Size{200.5, 32.25}},
                                         NotchCase{"exponent", "1e2x3", Size{100, 3}},
                                         NotchCase{"zeroWidth", "0x32", std::nullopt},
                                         NotchCase{"negativeHeight", "200x-32", std::nullopt},
                                         NotchCase{"capitalX", "200X32", std::nullopt},
                                         NotchCase{"noHeight", "200x", std::nullopt},
                                         NotchCase{"noWidth", "x32", std::nullopt},
                                         NotchCase{"leadingBlank", " 200x32", std::nullopt},
                                         NotchCase{"trailingBlank", "200x32 ", std::nullopt},
                                         NotchCase{"threeParts", "200x32x1", std::nullopt},
                                         NotchCase{"hexLooking", "0x10x32", std::nullopt},
                                         NotchCase{"infinite", "infx32", std::nullopt},
                                         NotchCase{"notANumber", "200xnan", std::nullopt},
                                         NotchCase{"comma", "200,5x32", std::nullopt},
                                         NotchCase{"empty", "", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(SetNotchSetting, StoresRemovesAndRefusesWhatIsNoSize) {
    FakeSettings settings;
    CapturingTextSink err;
    CapturingTextSink out;
    EXPECT_EQ(setNotchSetting("200x32", settings, out, err), 0);
    EXPECT_EQ(settings.strings.at("notch"), "200x32");
    EXPECT_EQ(out.text(), "notch=200x32 gespeichert\n");

    // A corrupt value is refused, with the stored one kept.
    for (const char* bad : {"200", "200x0", "wide", "", "200 x 32"}) {
        EXPECT_EQ(setNotchSetting(bad, settings, out, err), 2) << bad;
        EXPECT_EQ(settings.strings.at("notch"), "200x32") << bad;
    }
    ASSERT_EQ(err.writes.size(), 5u);
    EXPECT_EQ(err.writes[2],
              "ledgemeter: --set-notch erwartet BREITExH\u00d6HE in Punkten (z. B. 200x32) oder "
              "none, nicht \u201ewide\u201c\n");

    out.writes.clear();
    EXPECT_EQ(setNotchSetting("none", settings, out, err), 0);
    EXPECT_EQ(settings.strings.count("notch"), 0u);
    EXPECT_EQ(out.text().rfind("notch entfernt", 0), 0u);
}

TEST(SetNotchSetting, AStoreThatCannotBeWrittenFailsWithStatusOne) {
    FakeSettings settings;
    settings.saveWorks = false;
    CapturingTextSink err;
    CapturingTextSink out;
    EXPECT_EQ(setNotchSetting("200x32", settings, out, err), 1);
    EXPECT_EQ(setNotchSetting("none", settings, out, err), 1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.writes.size(), 2u);
}

}  // namespace
}  // namespace lm::test
