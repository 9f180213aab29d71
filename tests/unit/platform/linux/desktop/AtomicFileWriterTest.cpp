#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/ResultFailure.h"
#include "support/TempDir.h"

// Every fsync and rename of this test program passes here on its way to the C library's, so
// that a test can see which file reached the disk before which name was taken. Only the
// order is noted; the calls themselves are the system's.
namespace {
std::vector<std::string>* gFileCalls = nullptr;

std::string canonical(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(path, ignored).string();
}
}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (gFileCalls)
        gFileCalls->push_back("fsync " + canonical("/proc/self/fd/" + std::to_string(fd)));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    if (gFileCalls)
        gFileCalls->push_back("rename " + canonical(from) + " " + canonical(to));
    return real(from, to);
}

namespace lm {
namespace {

using test::failureOf;
using test::readFile;
using test::TempDir;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class AtomicFileWriterTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<FileWriter> writer = systemFileWriter();
};

TEST_F(AtomicFileWriterTest, ReplacesAnExistingFileWholeAndLeavesNoTemporary) {
    const std::string path = dir.file("hud.png");
    std::ofstream(path) << "an older and longer content that must disappear entirely";
    EXPECT_EQ(failureOf(writer->write(path, bytes("new"))), std::nullopt);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hud.png"});
}

TEST_F(AtomicFileWriterTest, NewFilesGetTheUsualPermissionsReplacedOnesKeepTheirs) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const mode_t previous = ::umask(022);
    const std::string fresh = dir.file("fresh.png");
    EXPECT_EQ(failureOf(writer->write(fresh, bytes("x"))), std::nullopt);
    const std::string kept = dir.file("kept.png");
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0640);
    EXPECT_EQ(failureOf(writer->write(kept, bytes("new"))), std::nullopt);
    ::umask(previous);
    EXPECT_EQ(mode(fresh), 0644u);
    EXPECT_EQ(mode(kept), 0640u);
}

TEST_F(AtomicFileWriterTest, FailuresNameThePathAndTheReasonAndLeaveNothingBehind) {
    std::filesystem::create_directory(dir.path() / "taken");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("missing/hud.png"), "Datei oder Verzeichnis nicht gefunden"},
        {dir.file("taken"), "Ist ein Verzeichnis"},
        {dir.file(""), "Ist ein Verzeichnis"},
        {"", "Datei oder Verzeichnis nicht gefunden"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> failure = failureOf(writer->write(c.path, bytes("png")));
        ASSERT_TRUE(failure.has_value()) << c.path;
        EXPECT_EQ(*failure, c.path + ": " + c.reason);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"}) << c.path;
    }
}

// What a path can stand for, and what writing to it must leave there.
struct PathKind {
    const char* name;
    // Prepares the directory and returns the path to write to.
    std::function<std::string(const TempDir&)> setUp;
    // The failure's reason; nothing when the write must succeed.
    std::optional<std::string> reason;
    // Checks the directory afterwards, in the test's own words.
    std::function<void(const TempDir&)> check;
};

mode_t kindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

const std::string kLongName = std::string(246, 'n') + ".png";  // 250 characters

// A pipe whose write end is reached by a path, as /dev/stdout is when the output is piped.
struct PipeAtPath {
    int ends[2] = {-1, -1};
    PipeAtPath() { EXPECT_EQ(::pipe(ends), 0); }
    ~PipeAtPath() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(ends[1]); }
    std::string drain() {
        ::close(ends[1]);
        ends[1] = -1;
        std::string got;
        char chunk[256];
        for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
            got.append(chunk, static_cast<std::size_t>(n));
        return got;
    }
};

TEST_F(AtomicFileWriterTest, EveryKindOfPathGetsTheBytesAndStaysWhatItWas) {
    int fifoReader = -1;
    PipeAtPath pipe;
    const PathKind kinds[] = {
        {"new path", [](const TempDir& d) { return d.file("new.png"); }, std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file("new.png")), "png");
             EXPECT_EQ(d.entries(), std::vector<std::string>{"new.png"});
         }},
        {"regular file",
         [](const TempDir& d) {
             std::ofstream(d.file("old.png")) << "older and longer";
             return d.file("old.png");
         },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file("old.png")), "png");
             EXPECT_EQ(d.entries(), std::vector<std::string>{"old.png"});
         }},
        {"symbolic link",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.path() / "dotfiles");
             std::ofstream(d.file("dotfiles/real.png")) << "older and longer";
             std::filesystem::create_symlink("dotfiles/real.png", d.path() / "link.png");
             return d.file("link.png");
         },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(kindOf(d.file("link.png")), S_IFLNK);
             EXPECT_EQ(readFile(d.file("dotfiles/real.png")), "png");
             EXPECT_EQ(d.entries(), (std::vector<std::string>{"dotfiles", "link.png"}));
         }},
        {"dangling symbolic link",
         [](const TempDir& d) {
             std::filesystem::create_symlink("later.png", d.path() / "link.png");
             return d.file("link.png");
         },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(kindOf(d.file("link.png")), S_IFLNK);
             EXPECT_EQ(readFile(d.file("later.png")), "png");
         }},
        {"FIFO",
         [&fifoReader](const TempDir& d) {
             const std::string fifo = d.file("fifo");
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             // The reader is there before the write, as `cat fifo &` would be; it never
             // blocks, so a writer that replaces the FIFO fails the test instead of hanging it.
             fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             EXPECT_GE(fifoReader, 0);
             return fifo;
         },
         std::nullopt,
         [&fifoReader](const TempDir& d) {
             char got[16] = {};
             const ssize_t n = ::read(fifoReader, got, sizeof got);
             ::close(fifoReader);
             EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "png");
             EXPECT_EQ(kindOf(d.file("fifo")), S_IFIFO);
             EXPECT_EQ(d.entries(), std::vector<std::string>{"fifo"});
         }},
        {"pipe reached by a path", [&pipe](const TempDir&) { return pipe.path(); },
         std::nullopt,
         [&pipe](const TempDir& d) {
             EXPECT_EQ(pipe.drain(), "png");
             EXPECT_TRUE(d.entries().empty());
         }},
        {"read-only file",
         [](const TempDir& d) {
             std::ofstream(d.file("locked.png")) << "old";
             ::chmod(d.file("locked.png").c_str(), 0444);
             return d.file("locked.png");
         },
         "Keine Berechtigung",
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file("locked.png")), "old");
             EXPECT_EQ(d.entries(), std::vector<std::string>{"locked.png"});
         }},
        {"read-only file behind a link",
         [](const TempDir& d) {
             std::ofstream(d.file("locked.png")) << "old";
             ::chmod(d.file("locked.png").c_str(), 0444);
             std::filesystem::create_symlink("locked.png", d.path() / "link.png");
             return d.file("link.png");
         },
         "Keine Berechtigung",
         [](const TempDir& d) { EXPECT_EQ(readFile(d.file("locked.png")), "old"); }},
        {"250-character name, new", [](const TempDir& d) { return d.file(kLongName); },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file(kLongName)), "png");
             EXPECT_EQ(d.entries(), std::vector<std::string>{kLongName});
         }},
        {"250-character name, replaced",
         [](const TempDir& d) {
             std::ofstream(d.file(kLongName)) << "old";
             return d.file(kLongName);
         },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file(kLongName)), "png");
             EXPECT_EQ(d.entries(), std::vector<std::string>{kLongName});
         }},
        {"hard link",
         [](const TempDir& d) {
             std::ofstream(d.file("a.png")) << "older and longer";
             std::filesystem::create_hard_link(d.file("a.png"), d.file("b.png"));
             return d.file("a.png");
         },
         std::nullopt,
         [](const TempDir& d) {
             EXPECT_EQ(readFile(d.file("b.png")), "png");
             EXPECT_EQ(inodeOf(d.file("a.png")), inodeOf(d.file("b.png")));
             EXPECT_EQ(d.entries(), (std::vector<std::string>{"a.png", "b.png"}));
         }},
        {"device that refuses the bytes",
         [](const TempDir& d) {
             // A node of its own, so that a faulty writer running as root replaces no
             // device of the machine.
             const std::string full = d.file("full");
             if (::mknod(full.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0)
                 return full;
             EXPECT_NE(::geteuid(), 0u) << "root could not make a device node";
             return std::string("/dev/full");
         },
         "Auf dem Ger\u00e4t ist kein Speicherplatz mehr verf\u00fcgbar",
         [](const TempDir& d) {
             EXPECT_EQ(kindOf(d.entries().empty() ? "/dev/full" : d.file("full")), S_IFCHR);
             EXPECT_LE(d.entries().size(), 1u);
         }},
    };
    for (const PathKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempDir each;
        const std::string path = kind.setUp(each);
        const std::optional<std::string> failure = failureOf(writer->write(path, bytes("png")));
        if (kind.reason) {
            EXPECT_EQ(failure, path + ": " + *kind.reason);
        } else {
            EXPECT_EQ(failure, std::nullopt);
        }
        kind.check(each);
    }
}

// Root may hand a file to its owner; a replaced file must not become root's.
TEST_F(AtomicFileWriterTest, AReplacedFileKeepsItsOwner) {
    const std::string path = dir.file("theirs.png");
    std::ofstream(path) << "old";
    if (::chown(path.c_str(), 4321, 4321) != 0) {
        GTEST_SKIP() << "only root can give a file away";
    }
    EXPECT_EQ(failureOf(writer->write(path, bytes("png"))), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(readFile(path), "png");
}

TEST_F(AtomicFileWriterTest, RelativePathIsTakenFromTheCurrentDirectory) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::optional<std::string> failure =
        failureOf(writer->write("relative.png", bytes("rel")));
    std::filesystem::current_path(previous);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(readFile(dir.file("relative.png")), "rel");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"relative.png"});
}

// The process may not make a file larger than `bytes` while this lives: a write past it
// fails with EFBIG, as one on a full disk fails with ENOSPC. The signal the kernel also sends
// is ignored meanwhile.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{std::min(bytes, previous_.rlim_max), previous_.rlim_max};
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

const std::string kSettings = "[ledgemeter]\nnotch=200x32\nreadout=true\n";

// A disk that fills up half way through the new contents: the settings the user had stay
// as they were, byte for byte, and no temporary file is left beside them.
TEST_F(AtomicFileWriterTest, AWriteCutShortLeavesTheOldFileWholeAndNoTemporary) {
    const std::string path = dir.file("settings.ini");
    std::ofstream(path) << kSettings;
    const std::string larger(64 * 1024, 'x');
    std::optional<std::string> failure;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        failure = failureOf(writer->write(path, bytes(larger)));
    }
    EXPECT_EQ(failure, path + ": Die Datei ist zu gro\u00df");
    EXPECT_EQ(readFile(path), kSettings);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings.ini"});
}

// The new contents are a new file that takes the name: whoever has the old one open (or a
// crash half way) still finds the old contents whole.
TEST_F(AtomicFileWriterTest, AReplacedFileIsANewFileAndTheOldOneStaysWhole) {
    const std::string path = dir.file("settings.ini");
    std::ofstream(path) << kSettings;
    const ino_t before = inodeOf(path);
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(failureOf(writer->write(path, bytes("[ledgemeter]\n"))), std::nullopt);
    EXPECT_NE(inodeOf(path), before);
    std::string old(kSettings.size() + 1, '\0');
    const ssize_t n = ::pread(reader, old.data(), old.size(), 0);
    ::close(reader);
    old.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(old, kSettings);
    EXPECT_EQ(readFile(path), "[ledgemeter]\n");
}

// After a crash the name must never stand for a file whose contents were still in memory:
// the temporary is synced before it takes the name, and the folder after.
TEST_F(AtomicFileWriterTest, TheNewContentsReachTheDiskBeforeTheyTakeTheName) {
    const std::string path = dir.file("settings.ini");
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "replaced" : "new");
        if (exists)
            std::ofstream(path) << kSettings;
        std::vector<std::string> calls;
        gFileCalls = &calls;
        const std::optional<std::string> failure =
            failureOf(writer->write(path, bytes("[ledgemeter]\n")));
        gFileCalls = nullptr;
        EXPECT_EQ(failure, std::nullopt);
        ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
        const std::string temp = calls[0].substr(std::string("fsync ").size());
        EXPECT_EQ(calls[1], "rename " + temp + " " + canonical(path));
        EXPECT_EQ(calls[2], "fsync " + canonical(dir.path().string()));
        EXPECT_NE(temp, canonical(path));
    }
}

}  // namespace
}  // namespace lm
