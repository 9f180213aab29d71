#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/desktop/KeyFileSettings.h"
#include "support/FakeEnvironment.h"

namespace lm {
namespace {

namespace fs = std::filesystem;

class TempRoot {
  public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "lm-settings-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempRoot() { fs::remove_all(path); }
    void write(const std::string& contents) const {
        fs::create_directories(path / "ledgemeter");
        std::ofstream(path / "ledgemeter" / "settings.ini", std::ios::binary) << contents;
    }
    fs::path path;
};

struct ReadCase {
    const char* name;
    std::optional<std::string> contents;  // absent: no file at all
    std::optional<bool> expected;
};

class KeyFileSettingsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(KeyFileSettingsRead, ReadsOnlyAWellFormedBoolean) {
    TempRoot root;
    if (GetParam().contents)
        root.write(*GetParam().contents);
    KeyFileSettings settings(root.path.string());
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileSettingsRead,
    testing::Values(ReadCase{"noFile", std::nullopt, std::nullopt},
                    ReadCase{"true", "[ledgemeter]\nmenuBarReadout=true\n", true},
                    ReadCase{"false", "[ledgemeter]\nmenuBarReadout=false\n", false},
                    ReadCase{"otherKey", "[ledgemeter]\nsomethingElse=true\n", std::nullopt},
                    ReadCase{"otherGroup", "[other]\nmenuBarReadout=true\n", std::nullopt},
                    ReadCase{"notABoolean", "[ledgemeter]\nmenuBarReadout=yes\n", std::nullopt},
                    ReadCase{"garbage", std::string("\x01\xff\x00zz=\n[", 7), std::nullopt},
                    ReadCase{"keyOutsideGroup", "menuBarReadout=true\n", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(KeyFileSettings, SaveCreatesTheDirectoryAndKeepsOtherKeys) {
    TempRoot root;
    root.write("# mine\n[ledgemeter]\nother=42\n");
    KeyFileSettings settings((root.path / "nested").string());
    ASSERT_TRUE(settings.setBool("menuBarReadout", true));
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), true);
    ASSERT_TRUE(settings.setBool("menuBarReadout", false));
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), false);

    KeyFileSettings existing(root.path.string());
    ASSERT_TRUE(existing.setBool("menuBarReadout", true));
    std::ifstream in(root.path / "ledgemeter" / "settings.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("other=42"), std::string::npos);
    EXPECT_NE(text.find("# mine"), std::string::npos);
}

TEST(KeyFileSettings, CorruptFileIsReplacedOnSave) {
    TempRoot root;
    root.write("\x01\x02 not a key file [");
    KeyFileSettings settings(root.path.string());
    ASSERT_TRUE(settings.setBool("menuBarReadout", true));
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), true);
}

TEST(KeyFileSettings, FailedSaveReportsFalseAndLeavesEverythingAsItWas) {
    TempRoot root;
    // The settings path is taken by a directory, so the final rename must fail.
    fs::create_directories(root.path / "ledgemeter" / "settings.ini" / "keep");
    KeyFileSettings settings(root.path.string());
    EXPECT_FALSE(settings.setBool("menuBarReadout", true));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root.path / "ledgemeter"))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
    EXPECT_TRUE(fs::exists(root.path / "ledgemeter" / "settings.ini" / "keep"));

    // A plain file where the directory should be.
    TempRoot blocked;
    std::ofstream(blocked.path / "ledgemeter") << "x";
    KeyFileSettings noDirectory(blocked.path.string());
    EXPECT_FALSE(noDirectory.setBool("menuBarReadout", true));
    EXPECT_EQ(noDirectory.boolForKey("menuBarReadout"), std::nullopt);
}

TEST(KeyFileSettings, TextKeysRoundTripBesideTheOthers) {
    TempRoot root;
    root.write("[ledgemeter]\nmenuBarReadout=true\n");
    KeyFileSettings settings(root.path.string());
    EXPECT_EQ(settings.stringForKey("notch"), std::nullopt);
    ASSERT_TRUE(settings.setString("notch", "200x32"));
    EXPECT_EQ(KeyFileSettings(root.path.string()).stringForKey("notch"), "200x32");
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), true);
    ASSERT_TRUE(settings.removeKey("notch"));
    EXPECT_EQ(settings.stringForKey("notch"), std::nullopt);
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), true);
    // Removing what is not there neither fails nor creates a file.
    TempRoot empty;
    EXPECT_TRUE(KeyFileSettings(empty.path.string()).removeKey("notch"));
    EXPECT_FALSE(fs::exists(empty.path / "ledgemeter"));
}

// Runs the default main context until `done` or `rounds` times 10 ms have passed.
bool spinUntil(const std::function<bool()>& done, int rounds = 300) {
    for (int i = 0; i < rounds && !done(); ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10000);
    }
    return done();
}

TEST(KeyFileSettings, TellsOfAChangeByAnotherWriterAndStopsWhenAsked) {
    TempRoot root;
    root.write("[ledgemeter]\n");
    KeyFileSettings watched(root.path.string());
    int changes = 0;
    watched.setChangedHandler([&] { ++changes; });
    spinUntil([] { return false; }, 20);  // let the watch settle
    changes = 0;
    // Another process's atomic save: a new file renamed over the old one.
    ASSERT_TRUE(KeyFileSettings(root.path.string()).setString("notch", "200x32"));
    EXPECT_TRUE(spinUntil([&] { return changes > 0; }));

    watched.setChangedHandler({});
    spinUntil([] { return false; }, 20);
    changes = 0;
    ASSERT_TRUE(KeyFileSettings(root.path.string()).setString("notch", "100x20"));
    spinUntil([] { return false; }, 30);
    EXPECT_EQ(changes, 0);
}

// Where the settings and the autostart entry live: only an absolute XDG_CONFIG_HOME counts.
TEST(UserConfigRoot, FollowsTheBaseDirectoryRules) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string root;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg"},
        {std::nullopt, "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"},
        {"relative/cfg", "/home/u", "/home/u/.config"},
        {"~/cfg", "/home/u", "/home/u/.config"},
    };
    for (const Case& c : cases) {
        test::FakeEnvironment env;
        if (c.xdg)
            env.values["XDG_CONFIG_HOME"] = *c.xdg;
        if (c.home)
            env.values["HOME"] = *c.home;
        EXPECT_EQ(userConfigRoot(env), c.root) << c.xdg.value_or("<unset>");
    }
}

}  // namespace
}  // namespace lm
