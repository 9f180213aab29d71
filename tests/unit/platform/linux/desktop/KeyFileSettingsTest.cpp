#include <gtest/gtest.h>
#include <sys/stat.h>

#include <glib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/desktop/KeyFileSettings.h"
#include "support/FakeEnvironment.h"
#include "support/FakeLog.h"
#include "support/ResultFailure.h"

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

// `rm -rf ~/.config/ledgemeter`, or the folder moved away, and then `--set-notch` saving
// again: the running instance follows the file in the folder that is there now, from the
// save that brought the folder back and from every later save.
TEST(KeyFileSettings, FollowsTheFileAfterItsFolderWentAndCameBack) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& config)> away;
        std::function<void(const fs::path& config)> back;  // before the save that follows
    };
    const auto nothing = [](const fs::path&) {};
    const std::vector<Case> cases = {
        {"removed", [](const fs::path& c) { fs::remove_all(c / "ledgemeter"); }, nothing},
        {"removed with the folder above", [](const fs::path& c) { fs::remove_all(c); }, nothing},
        {"moved away, a new one made by the save",
         [](const fs::path& c) { fs::rename(c / "ledgemeter", c / "moved"); }, nothing},
        {"moved away and back",
         [](const fs::path& c) { fs::rename(c / "ledgemeter", c / "moved"); },
         [](const fs::path& c) { fs::rename(c / "moved", c / "ledgemeter"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        const fs::path config = root.path / "config";
        ASSERT_TRUE(KeyFileSettings(config.string()).setString("notch", "100x20"));
        KeyFileSettings watched(config.string());
        int changes = 0;
        watched.setChangedHandler([&] { ++changes; });

        c.away(config);
        EXPECT_TRUE(spinUntil([&] { return changes > 0; })) << "the folder's going was not told";
        c.back(config);
        for (const char* value : {"300x40", "310x40"}) {
            changes = 0;
            ASSERT_TRUE(KeyFileSettings(config.string()).setString("notch", value));
            EXPECT_TRUE(spinUntil([&] { return changes > 0; })) << value << " was not told";
            EXPECT_EQ(watched.stringForKey("notch"), value);
        }
    }
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A valid file padded with a comment to the given size.
std::string paddedTo(std::size_t size) {
    std::string text = "[ledgemeter]\nmenuBarReadout=true\n#";
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
}

TEST(KeyFileSettings, FilesAbove64KBAreCorruptAndReplacedOnSave) {
    struct Case {
        std::size_t size;
        std::optional<bool> read;
    };
    for (const Case& c : {Case{64 * 1024, true}, Case{64 * 1024 + 1, std::nullopt}}) {
        TempRoot root;
        root.write(paddedTo(c.size));
        test::FakeLog log;
        KeyFileSettings settings(root.path.string(), log);
        EXPECT_EQ(settings.boolForKey("menuBarReadout"), c.read) << c.size;
        EXPECT_EQ(log.warnings.size(), c.read ? 0u : 1u) << c.size;
    }
    TempRoot root;
    root.write(paddedTo(10 * 1024 * 1024));
    test::FakeLog log;
    KeyFileSettings settings(root.path.string(), log);
    ASSERT_TRUE(settings.setBool("menuBarReadout", false));
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), false);
    EXPECT_LT(fs::file_size(settings.filePath()), 100u);
}

// A FIFO would block the first read for ever; it is refused at once and left in place.
TEST(KeyFileSettings, AFifoIsRefusedWithoutWaitingAndNeverReplaced) {
    TempRoot root;
    fs::create_directories(root.path / "ledgemeter");
    const fs::path fifo = root.path / "ledgemeter" / "settings.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::FakeLog log;
    KeyFileSettings settings(root.path.string(), log);
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), std::nullopt);
    const std::string notSaved =
        "Einstellung nicht gespeichert: " + fifo.string() + ": keine regul\u00e4re Datei";
    EXPECT_EQ(test::failureOf(settings.setBool("menuBarReadout", true)), notSaved);
    // What cannot be read may hold the key: removing it is no success either.
    EXPECT_EQ(test::failureOf(settings.removeKey("notch")), notSaved);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{
                  "Einstellungen \u00fcbergangen: " + fifo.string() + ": keine regul\u00e4re Datei",
                  notSaved}));
}

// A dotfiles setup links the settings into a repository; a save must keep the link.
TEST(KeyFileSettings, ASymlinkedFileIsWrittenThroughTheLink) {
    TempRoot root;
    fs::create_directories(root.path / "dotfiles");
    std::ofstream(root.path / "dotfiles" / "ledgemeter.ini") << "# mine\n[ledgemeter]\nother=42\n";
    fs::create_directories(root.path / "ledgemeter");
    const fs::path link = root.path / "ledgemeter" / "settings.ini";
    fs::create_symlink("../dotfiles/ledgemeter.ini", link);
    KeyFileSettings settings(root.path.string());
    ASSERT_TRUE(settings.setBool("menuBarReadout", true));
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string text = readAll(root.path / "dotfiles" / "ledgemeter.ini");
    EXPECT_NE(text.find("menuBarReadout=true"), std::string::npos) << text;
    EXPECT_NE(text.find("other=42"), std::string::npos) << text;
    EXPECT_EQ(settings.boolForKey("menuBarReadout"), true);
}

// A save that keeps failing is told once per reason, not at every toggle.
TEST(KeyFileSettings, AFailedSaveIsToldOnce) {
    TempRoot root;
    fs::create_directories(root.path / "ledgemeter" / "settings.ini");
    test::FakeLog log;
    KeyFileSettings settings(root.path.string(), log);
    const std::string notSaved =
        "Einstellung nicht gespeichert: " + settings.filePath() + ": keine regul\u00e4re Datei";
    // Every failed save says why to its caller; the log hears it once.
    for (bool value : {true, false, true})
        EXPECT_EQ(test::failureOf(settings.setBool("menuBarReadout", value)), notSaved);
    EXPECT_EQ(log.warnings, std::vector<std::string>{notSaved});

    TempRoot blocked;
    std::ofstream(blocked.path / "ledgemeter") << "x";
    test::FakeLog noDirectory;
    KeyFileSettings nowhere(blocked.path.string(), noDirectory);
    EXPECT_FALSE(nowhere.setBool("menuBarReadout", true));
    EXPECT_FALSE(nowhere.setBool("menuBarReadout", false));
    EXPECT_EQ(noDirectory.warnings,
              std::vector<std::string>{"Einstellung nicht gespeichert: " +
                                       (blocked.path / "ledgemeter").string() +
                                       ": Ist kein Verzeichnis"});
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
