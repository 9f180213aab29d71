#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/SingleInstance.h"
#include "support/FakeEnvironment.h"
#include "support/FakeLog.h"
#include "support/TempDir.h"

namespace lm::test {
namespace {

// Without a session bus the claim decides at once, by the lock file in the runtime folder.
struct LockClaim {
    explicit LockClaim(const std::string& runtimeFolder) {
        environment.values["XDG_RUNTIME_DIR"] = runtimeFolder;
        claim = makeInstanceClaim(environment, log);
        claim->claim([this](InstanceClaim::Outcome o) { outcome = o; }, [](RemoteCommand) {});
    }
    FakeEnvironment environment;
    FakeLog log;
    std::unique_ptr<InstanceClaim> claim;
    std::optional<InstanceClaim::Outcome> outcome;
};

TEST(LockFileClaim, KeepsOneInstanceAndGoesWithItsHolder) {
    TempDir runtime;
    {
        LockClaim first(runtime.path().string());
        EXPECT_EQ(first.outcome, InstanceClaim::Outcome::First);
        LockClaim second(runtime.path().string());
        EXPECT_EQ(second.outcome, InstanceClaim::Outcome::AlreadyRunning);
        EXPECT_TRUE(first.log.warnings.empty() && second.log.warnings.empty());
        struct stat status {};
        ASSERT_EQ(::lstat(runtime.file("ledgemeter.lock").c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    LockClaim after(runtime.path().string());
    EXPECT_EQ(after.outcome, InstanceClaim::Outcome::First);
}

// Where the lock cannot be taken the program still starts, and says once why a second
// instance may start beside it; a link is never followed.
TEST(LockFileClaim, UnusableLockIsSaidOnceAndNoLinkIsFollowed) {
    struct Case {
        const char* name;
        void (*prepare)(const TempDir&);
        const char* folder;  // the runtime folder, inside the scratch folder
        const char* reason;
        const char* target = nullptr;  // what the file a link points at holds after; null: none
    } cases[] = {
        {"dangling link", [](const TempDir& d) { d.link("run/ledgemeter.lock", "../target"); },
         "run", "ein symbolischer Link"},
        {"link to a file",
         [](const TempDir& d) {
             d.write("target", "keep");
             d.link("run/ledgemeter.lock", "../target");
         },
         "run", "ein symbolischer Link", "keep"},
        {"link loop",
         [](const TempDir& d) {
             d.link("run/ledgemeter.lock", "loop");
             d.link("run/loop", "ledgemeter.lock");
         },
         "run", "ein symbolischer Link"},
        {"folder", [](const TempDir& d) { d.makeDirectory("run/ledgemeter.lock"); }, "run",
         "ein Ordner"},
        {"FIFO",
         [](const TempDir& d) {
             d.makeDirectory("run");
             ASSERT_EQ(::mkfifo(d.file("run/ledgemeter.lock").c_str(), 0600), 0);
         },
         "run", "keine gew\u00f6hnliche Datei"},
        {"missing runtime folder", [](const TempDir&) {}, "gone", "der Ordner fehlt"},
        {"runtime folder is a file", [](const TempDir& d) { d.write("file", ""); }, "file",
         "der Ordner fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        c.prepare(scratch);
        const std::string folder = scratch.file(c.folder);
        LockClaim claim(folder);
        EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::First);
        EXPECT_EQ(claim.log.warnings,
                  std::vector<std::string>{"Sperrdatei " + folder +
                                           "/ledgemeter.lock nicht nutzbar (" + c.reason +
                                           "), eine zweite Instanz kann starten"});
        // The link's target is neither made nor written.
        if (c.target)
            EXPECT_EQ(readFile(scratch.file("target")), c.target);
        else
            EXPECT_FALSE(std::filesystem::exists(scratch.file("target")));
    }
}

}  // namespace
}  // namespace lm::test
