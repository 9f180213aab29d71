/*
 * Checks how a notch size given as text is parsed, judged and stored. The text passes two gates:
 * parseNotchSize decides whether it is a pair of positive finite numbers, and isUsableNotch
 * whether such a pair lies within the allowed range. setNotchSetting applies both and answers with
 * 0 for stored, 2 for a refused value and 1 for a store that cannot be written. Fake settings and
 * capturing sinks show that each outcome reaches the right place and leaves the others untouched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/NotchSetting.h"
#include "panel/NotchGeometry.h"
#include "support/FakeEnvironment.h"
#include "support/FakeSettings.h"

namespace lm::test {
namespace {

struct NotchCase {
    // Becomes part of the test's name, where GoogleTest permits only letters, digits and
    // underscores; hence "capitalX" and not "capital X".
    const char* name;
    const char* text;
    std::optional<Size> expected;
};

class NotchSizeParse : public testing::TestWithParam<NotchCase> {};

TEST_P(NotchSizeParse, AcceptsOnlyTwoPositiveFiniteNumbers) {
    EXPECT_EQ(parseNotchSize(GetParam().text), GetParam().expected);
}

// The whole text has to match, with no blanks or third part. Several refused cases are forms a
// lenient number parser would take: inf, nan, and 0x10, which could be read as hexadecimal 16. The
// fraction needs a point, and an exponent is accepted, so 1e2x3 is 100 by 3.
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

TEST(SetNotchSetting, StoresASizeOrNoneAndRefusesWhatIsNoSize) {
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

    // "none" is stored: the user wants no HUD, which a missing key no longer means.
    out.writes.clear();
    EXPECT_EQ(setNotchSetting("none", settings, out, err), 0);
    EXPECT_EQ(settings.strings.at("notch"), "none");
    EXPECT_EQ(out.text(), "notch=none gespeichert: kein HUD, nur das Symbol in der Leiste\n");
}

// The one rule for a usable notch, whatever the screen. Sizes it refuses never reach the
// settings file: the program would then ignore them.
TEST(NotchRule, RefusesSizesTheHudCannotHangFrom) {
    struct Case {
        const char* what;
        const char* value;
        bool usable;
    };
    // The cases sit on both sides of each limit. The width must be above 20 and at most 560, so 20
    // fails while 20.5 and 560 pass; the height runs from 1 to 100 with both ends included.
    const Case cases[] = {
        {"the common notch", "200x32", true},
        {"a MacBook's housing", "185x37.5", true},
        {"just wider than the least", "20.5x32", true},
        {"the least width", "20x32", false},
        {"a sliver", "0.0001x0.0001", false},
        {"as wide as the HUD", "560x32", true},
        {"wider than the HUD", "560.5x32", false},
        {"as wide as a screen", "1280x32", false},
        {"wider than a screen", "2000x32", false},
        {"huge", "99999x99999", false},
        {"huge in exponents", "1e9x1e9", false},
        {"the least height", "200x1", true},
        {"flatter than that", "200x0.5", false},
        {"the greatest height", "200x100", true},
        {"taller than that", "200x100.5", false},
        {"a screen's height less one", "200x799", false},
        {"a screen's height", "200x800", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSettings settings;
        CapturingTextSink err;
        CapturingTextSink out;
        const std::optional<Size> size = parseNotchSize(c.value);
        // Every value here must parse, so that a refusal comes from the range rule and not from
        // the parser. It also guards the dereference in the next check.
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(isUsableNotch(*size), c.usable);
        EXPECT_EQ(setNotchSetting(c.value, settings, out, err), c.usable ? 0 : 2);
        // A refused size leaves no key at all, and exactly one message goes to exactly one of the
        // two sinks.
        EXPECT_EQ(settings.strings.count("notch"), c.usable ? 1u : 0u);
        EXPECT_EQ(out.writes.size(), c.usable ? 1u : 0u);
        EXPECT_EQ(err.writes.size(), c.usable ? 0u : 1u);
        if (!c.usable) {
            EXPECT_EQ(err.text(), std::string("ledgemeter: --set-notch: \u201e") + c.value +
                                      "\u201c ist keine brauchbare Notch (Breite \u00fcber 20 "
                                      "bis 560, H\u00f6he 1 bis 100 Punkte)\n");
        }
    }
}

TEST(SetNotchSetting, AStoreThatCannotBeWrittenFailsWithStatusOne) {
    FakeSettings settings;
    // Makes saving fail although both values are valid. The status is then 1, distinct from the 2
    // for bad input, and out stays empty so that nothing claims to have been stored.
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
