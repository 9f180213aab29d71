/*
 * Checks how a display notch is worked out from a device tree. Raw property bytes are split into
 * strings or read as one number, DeviceTree gathers the board names and notch rows from a
 * directory, and notchInMode combines those facts with a panel table and the current mode to give
 * a notch size or none. The tree is rebuilt in a temporary directory for each fixture test, so a
 * test can remove or replace files freely.
 */
#include "platform/linux/kernel/DeviceTreeNotch.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/TempDir.h"

namespace lm {
namespace {

using namespace std::string_literals;

// The s suffix matters in these cases: it keeps the NULs inside the literal, where a conversion
// from a plain pointer would stop at the first one.
TEST(DeviceTreeStrings, SplitsAtEachNul) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string_view> strings;
    };
    const Case cases[] = {
        {"board, chip, platform", "apple,j314s\0apple,t6000\0apple,arm-platform\0"s,
         {"apple,j314s", "apple,t6000", "apple,arm-platform"}},
        {"last without its NUL", "apple,j314s\0apple,t6000"s, {"apple,j314s", "apple,t6000"}},
        {"empty strings skipped", "\0\0apple,j316c\0\0"s, {"apple,j316c"}},
        {"nothing", ""s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceTreeStrings(c.bytes), c.strings) << c.name;
}

// The first byte is the most significant, so 00 00 00 4a is 74. Three or five bytes are refused
// rather than padded or cut.
TEST(DeviceTreeCell, OneBigEndianCellOnly) {
    EXPECT_EQ(deviceTreeCell("\0\0\0\x4a"s), 74u);
    EXPECT_EQ(deviceTreeCell("\x01\0\0\x02"s), 0x01000002u);
    EXPECT_EQ(deviceTreeCell("\0\0\x4a"s), std::nullopt);
    EXPECT_EQ(deviceTreeCell("\0\0\0\0\x4a"s), std::nullopt);
}

// A tree laid out like a MacBook Pro's under Asahi: the board in the root's `compatible`,
// the display controller named by the `dcp` alias, the boot loader's row count on it.
class DeviceTreeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("compatible", "apple,j314s\0apple,t6000\0apple,arm-platform\0"s);
        // The alias holds a path that starts at the tree's root, not at the file system's, so it
        // leads to the soc directory written on the next line.
        dir.write("aliases/dcp", "/soc/dcp@389c00000\0"s);
        dir.write("soc/dcp@389c00000/apple,notch-height", "\0\0\0\x4a"s);
    }
    // Makes a new DeviceTree on each call, so a file changed by the test is seen by the next call.
    DeviceTree tree() const { return DeviceTree(dir.path().string()); }
    test::TempDir dir;
};

TEST_F(DeviceTreeFixture, ReadsBoardAndRows) {
    const auto facts = tree().panelFacts();
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->compatible,
              (std::vector<std::string>{"apple,j314s", "apple,t6000", "apple,arm-platform"}));
    EXPECT_EQ(facts->notchRows, 74u);
}

TEST_F(DeviceTreeFixture, RowsAbsentWhenTheAliasIsMissingOrLeavesTheTree) {
    dir.remove("aliases/dcp");
    // The facts themselves must still be there, because the board is known without the alias; only
    // the row count is missing.
    EXPECT_EQ(tree().panelFacts()->notchRows, std::nullopt);
    // A path that climbs out of the tree is not followed.
    dir.write("escape/apple,notch-height", "\0\0\0\x10"s);
    // This path ends at the escape directory just written, which holds 16 rows. An empty result
    // therefore shows that the path was refused, not that nothing was found at its end.
    dir.write("aliases/dcp", "/soc/../escape\0"s);
    EXPECT_EQ(tree().panelFacts()->notchRows, std::nullopt);
}

TEST_F(DeviceTreeFixture, NoTreeNoFacts) {
    // The alias and the row count stay in place, but without board names they are not enough to
    // give any facts.
    dir.remove("compatible");
    EXPECT_EQ(tree().panelFacts(), std::nullopt);
    EXPECT_EQ(DeviceTree((dir.path() / "missing").string()).panelFacts(), std::nullopt);
}

// A table with a width, as the real one would have once a width is sourced.
constexpr std::array kTable{
    NotchedPanel{"apple,j314s", 3024, 1964, 74, 400},
    NotchedPanel{"apple,j316s", 3456, 2234, 74, 420},
};

// A notch needs a listed board and a mode of exactly the panel's size. Its width comes from the
// table and its height from the tree's row count when that is plausible, else from the table: 70
// is used as given, while 5000 falls back to 74. The 3024 x 1890 mode is the 1964-line panel less
// its 74 notch rows, so no notch lies inside it.
TEST(NotchInMode, OnlyTheWholePanelOfANotchedBoardHasANotch) {
    struct Case {
        const char* name;
        std::vector<std::string> compatible;
        std::optional<std::uint32_t> treeRows;
        Size mode;
        std::optional<Size> notch;
        const char* whyHas;  // a piece of the reason, or "" for none
    };
    const Case cases[] = {
        {"14-inch, rows shown", {"apple,j314s", "apple,t6000"}, 74, {3024, 1964},
         Size{400, 74}, ""},
        {"16-inch, no rows written by the loader", {"apple,j316s"}, std::nullopt, {3456, 2234},
         Size{420, 74}, ""},
        {"the loader's rows win", {"apple,j314s"}, 70, {3024, 1964}, Size{400, 70}, ""},
        {"an absurd row count is ignored", {"apple,j314s"}, 5000, {3024, 1964}, Size{400, 74},
         ""},
        {"rows hidden (16:10 mode)", {"apple,j314s"}, 74, {3024, 1890}, std::nullopt,
         "does not show the 74 rows"},
        {"another mode", {"apple,j316s"}, 74, {1920, 1080}, std::nullopt, "does not show"},
        {"board without a housing (Mac mini)", {"apple,j274", "apple,t8103"}, std::nullopt,
         {3840, 2160}, std::nullopt, ""},
        {"chip matches nothing by itself", {"apple,t6000"}, 74, {3024, 1964}, std::nullopt, ""},
        {"no device tree board", {}, std::nullopt, {1920, 1080}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a reason left by one case cannot satisfy the next.
        std::string why;
        const PanelFacts facts{c.compatible, c.treeRows};
        EXPECT_EQ(notchInMode(facts, c.mode, kTable, &why), c.notch) << c.name;
        if (*c.whyHas)
            EXPECT_NE(why.find(c.whyHas), std::string::npos) << c.name << ": " << why;
        else
            EXPECT_EQ(why, "") << c.name;
    }
}

TEST(NotchInMode, KnownBoardWithoutASourcedWidthReportsNoneAndSaysWhy) {
    std::string why;
    const PanelFacts facts{{"apple,j314c", "apple,t6001"}, 74};
    // Uses the program's own table instead of kTable, with the board's full panel mode, so a
    // missing width is the only thing that rules the notch out. Once that table has a width for
    // this board, this expectation must change.
    EXPECT_EQ(notchInMode(facts, {3024, 1964}, notchedPanels(), &why), std::nullopt);
    EXPECT_NE(why.find("apple,j314c"), std::string::npos) << why;
    EXPECT_NE(why.find("--set-notch"), std::string::npos) << why;
}

}  // namespace
}  // namespace lm
