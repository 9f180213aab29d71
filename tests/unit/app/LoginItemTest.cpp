/*
 * Checks the autostart entry against real files in a temporary directory, and the report of
 * loginItemCheck mostly against a scripted fake. The TempConfig tests put an entry at
 * root/autostart/ledgemeter.desktop, by hand or through registerApp(), and then ask status() for
 * the state or reopen the file with GLib to see what a launcher would get. The same root also
 * holds the programs the entries point to, so nothing outside it is written. The remaining tests
 * feed fixed tables to the quoting, the status words and the check's output, where wording and
 * exit status must match exactly.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/LoginCheckMode.h"
#include "app/LoginItem.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/SystemErrorText.h"
#include "platform/linux/desktop/XdgAutostart.h"
#include "support/FakeEnvironment.h"
#include "support/FakeShellServices.h"

namespace lm {
namespace {

// A temporary configuration root with an executable "program" inside it.
class TempConfig : public ::testing::Test {
  protected:
    // The directory is asserted before its name is used, because assigning a null pointer to a
    // std::string is undefined. The program's name contains a space on purpose: an entry that
    // leaves the path unquoted would be split after "ledge" and start nothing.
    void SetUp() override {
        GCharPtr dir(g_dir_make_tmp("lm-login-XXXXXX", nullptr));
        ASSERT_TRUE(dir);
        root = dir.get();
        program = makeProgram("ledge meter");
    }
    // Removal is recursive because tests leave an autostart folder and programs with odd names
    // behind. Only the root's path reaches the shell, within single quotes, so those odd names are
    // never interpreted.
    void TearDown() override {
        GCharPtr cmd(g_strdup_printf("rm -rf '%s'", root.c_str()));
        ASSERT_EQ(system(cmd.get()), 0);
    }
    std::string makeProgram(const std::string& name) {
        std::string path = root + "/" + name;
        // The stream is a temporary, so the file is closed at the end of this statement. It is
        // created without execute permission, which the chmod has to add: status() reports a file
        // that is not executable as ProgramMissing.
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // Only the executable varies between tests; an empty one stands for a running program whose
    // path is not known. The configuration root is always the temporary one, which keeps the
    // user's own autostart folder out of play.
    XdgAutostart service(const std::string& executable) {
        return XdgAutostart(root, {"ledgemeter", "Ledge Meter", "ledgemeter"}, executable);
    }
    // The folder comes first because an ofstream does not create missing directories; a folder
    // that already exists is no error. Opening truncates, so a second call replaces the entry
    // instead of adding to it.
    void writeEntry(const std::string& text) {
        g_mkdir_with_parents((root + "/autostart").c_str(), 0700);
        std::ofstream(root + "/autostart/ledgemeter.desktop") << text;
    }
    std::string root;
    std::string program;
};

TEST_F(TempConfig, StatusFollowsTheAutostartEntry) {
    struct Case {
        const char* name;
        std::string entry;  // empty: no file
        AutostartState state;
    };
    // The path has to be quoted here as registration would do it, since it contains a space.
    const std::string exec = "Exec=" + quoteExecArgument(program) + "\n";
    constexpr AutostartState kNoEntry = AutostartState::NoEntry, kEnabled = AutostartState::Enabled,
                             kDisabled = AutostartState::Disabled,
                             kMissing = AutostartState::ProgramMissing;
    // A switch that turns the entry off gives Disabled even though the program exists.
    // ProgramMissing covers each way an existing file can fail to name something startable: a path
    // that is gone, a file without execute permission, no Exec key, text that is no key file, and
    // a quote left open. A bare name such as sh is looked up on PATH.
    const Case cases[] = {
        {"absent", "", kNoEntry},
        {"enabled", "[Desktop Entry]\nType=Application\n" + exec, kEnabled},
        {"explicitly enabled", "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=true\n",
         kEnabled},
        {"program on PATH", "[Desktop Entry]\nExec=sh -c true\n", kEnabled},
        {"hidden", "[Desktop Entry]\n" + exec + "Hidden=true\n", kDisabled},
        {"switched off", "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n",
         kDisabled},
        {"program gone", "[Desktop Entry]\nExec=\"" + root + "/nothing here\"\n", kMissing},
        {"not executable", "[Desktop Entry]\nExec=" + root + "/plain.txt\n", kMissing},
        {"no Exec", "[Desktop Entry]\nType=Application\n", kMissing},
        {"unreadable", "this is not a desktop entry\x01\n", kMissing},
        {"open quote", "[Desktop Entry]\nExec=\"" + program + "\n", kMissing},
    };
    // The file has to exist without execute permission, or the "not executable" case would only
    // repeat "program gone".
    std::ofstream(root + "/plain.txt") << "text";
    for (const Case& c : cases) {
        // Each case starts without the previous one's entry; otherwise a case with no text would
        // inherit it. The result is ignored because on the first pass neither the file nor its
        // folder exists.
        g_unlink((root + "/autostart/ledgemeter.desktop").c_str());
        if (!c.entry.empty())
            writeEntry(c.entry);
        EXPECT_EQ(service(program).status(), c.state) << c.name;
    }
}

// A FIFO would block --login-status for ever, a huge file would be read whole: both are
// refused with one line and count as an entry that starts nothing.
TEST_F(TempConfig, AnEntryThatIsNoSmallRegularFileIsRefusedAtOnce) {
    const std::string path = root + "/autostart/ledgemeter.desktop";
    // The text ends in an open comment, so the padding added below lengthens that comment line.
    // The big file is therefore a well-formed entry for an existing program, and only its size can
    // be the reason for refusing it.
    const std::string valid = "[Desktop Entry]\nExec=" + quoteExecArgument(program) + "\n#";
    struct Case {
        const char* name;
        // Runs after the folder exists and the old entry is gone. An ASSERT inside such a function
        // leaves only the function, not the test, so the checks after the call still run.
        std::function<void()> make;
        std::string reason;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "keine regul\u00e4re Datei"},
        {"above 64 KB", [&] { writeEntry(valid + std::string(64 * 1024, 'x') + "\n"); },
         "gr\u00f6\u00dfer als 64 KB"},
    };
    for (const Case& c : cases) {
        g_mkdir_with_parents((root + "/autostart").c_str(), 0700);
        // mkfifo fails with EEXIST when anything is at the path, so the old entry must go first.
        g_unlink(path.c_str());
        c.make();
        test::CapturingTextSink diagnostics;
        // Built directly instead of through service(), because the test needs its own sink for the
        // diagnostics.
        XdgAutostart s(root, {"ledgemeter", "Ledge Meter", "ledgemeter"}, program, diagnostics);
        EXPECT_EQ(s.status(), AutostartState::ProgramMissing) << c.name;
        // Comparing the whole vector requires exactly one write holding the complete line, so a
        // second message or a line written in pieces would fail too.
        EXPECT_EQ(diagnostics.writes,
                  std::vector<std::string>{"ledgemeter: Autostart-Eintrag \u00fcbergangen: " +
                                           path + ": " + c.reason + "\n"})
            << c.name;
    }
}

TEST_F(TempConfig, RegisterWritesAnEnabledEntryAndUnregisterRemovesIt) {
    XdgAutostart s = service(program);
    // The old entry is switched off and points to a path not expected to exist. Disabled is the
    // answer all the same, so Hidden counts before the missing program does.
    writeEntry("[Desktop Entry]\nExec=/x\nHidden=true\n");
    EXPECT_EQ(s.status(), AutostartState::Disabled);
    EXPECT_TRUE(s.registerApp());
    EXPECT_EQ(s.status(), AutostartState::Enabled);
    // The file is read back with GLib's own parser, so the check does not depend on status()
    // judging its own output correctly.
    KeyFilePtr file(g_key_file_new());
    ASSERT_TRUE(
        g_key_file_load_from_file(file.get(), s.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
    GCharPtr name(g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr));
    EXPECT_STREQ(name.get(), "Ledge Meter");
    // Registration has to replace the old entry as a whole. If it merged its keys into the file,
    // Hidden=true would survive and keep the program from starting.
    EXPECT_FALSE(g_key_file_has_key(file.get(), "Desktop Entry", "Hidden", nullptr));

    EXPECT_TRUE(s.unregisterApp());
    EXPECT_EQ(s.status(), AutostartState::NoEntry);
    EXPECT_TRUE(s.unregisterApp()) << "removing an absent entry is no failure";
}

TEST_F(TempConfig, RegisterWithoutAKnownProgramFailsAndWritesNothing) {
    XdgAutostart s = service("");
    const Result<> registered = s.registerApp();
    ASSERT_FALSE(registered);
    // The tail comes from systemErrorText instead of fixed words, because the system's message
    // depends on the locale.
    EXPECT_EQ(registered.error(),
              "Das laufende Programm ist nicht zu finden: " + systemErrorText(ENOENT));
    // NoEntry shows that the failure came before any file was written: an entry with an empty
    // program would read as ProgramMissing.
    EXPECT_EQ(s.status(), AutostartState::NoEntry);
}

// The mode's one purpose is to show whether registering works: when it does not, the reason
// is its last line and the status says so.
TEST_F(TempConfig, ARegistrationThatCannotBeWrittenEndsTheCheckWithStatusOne) {
    // A regular file in the folder's place blocks its creation for every user. Taking away write
    // permission would not stop a test run as root.
    std::ofstream(root + "/autostart") << "a file where the folder belongs";
    XdgAutostart s = service(program);
    test::CapturingTextSink out;
    EXPECT_EQ(loginItemCheck(true, s, program, out), 1);
    // The report keeps its order: the state before, the program's path, the reason, then the
    // error's domain and code. No line about removal follows, since nothing was registered. The
    // code is taken from GLib's constant, so its number is not repeated here.
    EXPECT_EQ(out.text(), "Status vorher: nicht registriert\nBundle: " + program +
                              "\nregister() fehlgeschlagen: Der Ordner " + root +
                              "/autostart l\u00e4sst sich nicht anlegen: " +
                              systemErrorText(ENOTDIR) + "\nNSDomain: g-file-error-quark code " +
                              std::to_string(G_FILE_ERROR_NOTDIR) + "\n");
}

TEST_F(TempConfig, RegisterReportsTheFileErrorWhenTheFolderCannotBeMade) {
    std::ofstream(root + "/autostart") << "a file where the folder belongs";
    // The same obstacle is met without loginItemCheck, so the reason is shown to come from
    // registerApp() itself and not from the report around it.
    const Result<> registered = service(program).registerApp();
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(),
              "Der Ordner " + root +
                  "/autostart l\u00e4sst sich nicht anlegen: " + systemErrorText(ENOTDIR));
}

// Whatever the executable's path, the entry starts exactly that file and nothing else.
TEST_F(TempConfig, ExecStartsExactlyTheExecutableForAwkwardPaths) {
    // Each name is a file directly in root, so none may contain a slash. Together they hit every
    // layer an Exec value passes through: key file escapes (backslash, newline, tab), field codes
    // such as %u, and shell quoting. For example, per%cent%%f has to be stored as per%%cent%%%%f
    // to come back unchanged.
    const char* names[] = {
        "plain",       "with space",  "dq\"uote",      "sq'uote",    "back\\slash",
        "dollar$HOME", "per%cent%%f", "back`tick`",    "semi;colon", "amp&and|pipe",
        "new\nline",   "tab\there",   "ümläut €",      "$(id)",      "\\\"",
        "trailing\\",  "%u",          "-leading-dash", "star*?#~",   "par(en)<>",
    };
    for (const char* n : names) {
        std::string path = makeProgram(n);
        XdgAutostart s = service(path);
        ASSERT_TRUE(s.registerApp()) << n;
        // The program really exists under its odd name, so Enabled means that status() can read
        // back the quoting that registerApp() wrote.
        EXPECT_EQ(s.status(), AutostartState::Enabled) << n;

        KeyFilePtr file(g_key_file_new());
        ASSERT_TRUE(
            g_key_file_load_from_file(file.get(), s.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
        // Reading the string undoes the key file's own escapes. What remains is the value a
        // launcher receives, still with doubled percent signs and shell quotes.
        GCharPtr exec(g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr));
        ASSERT_TRUE(exec) << n;
        // The program's own parser must agree with the independent decoding below, or status()
        // could call an entry enabled that launches something else.
        EXPECT_EQ(execProgram(exec.get()), path) << n;

        // A launcher undoes %% and then splits like a shell: one argument, the path.
        std::string expanded;
        for (const char* p = exec.get(); *p; ++p) {
            expanded += *p;
            // Skips the second sign of a pair, and the loop's own step then moves past it, so four
            // percent signs become two. Looking at p[1] stays within the string, because at the
            // last character it is the terminating null.
            if (p[0] == '%' && p[1] == '%')
                ++p;
        }
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) << n;
        // Takes over the array before the next ASSERT, which may leave the test early and would
        // then leak it.
        StrvPtr owned(argv);
        ASSERT_EQ(argc, 1) << n;
        EXPECT_EQ(std::string(argv[0]), path) << n;
    }
}

// A running program whose file was replaced registers the file now at its path, not a
// name that starts nothing.
TEST_F(TempConfig, ReplacedExecutableRegistersThePathItWasStartedFrom) {
    // A program whose real name ends in the suffix. The file exists under that name, so the suffix
    // must not be cut off.
    const std::string oddName = makeProgram("odd (deleted)");
    struct Case {
        std::string target, executable;
    };
    // Linux appends " (deleted)" to the link target of a running program whose file was removed or
    // replaced. The suffix is dropped for program, where no file with the longer name exists, but
    // kept for oddName. The suffix alone and an empty target come back unchanged.
    const Case cases[] = {
        {program + " (deleted)", program}, {program, program}, {oddName, oddName},
        {" (deleted)", " (deleted)"},      {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(executableFromLink(c.target), c.executable) << c.target;

    // Runs the mapped path through registration: the entry is Enabled because a file is at that
    // path again.
    XdgAutostart s = service(executableFromLink(program + " (deleted)"));
    ASSERT_TRUE(s.registerApp());
    EXPECT_EQ(s.status(), AutostartState::Enabled);
}

TEST(DesktopEntryExec, QuotesEveryArgumentAndEscapesWhatADesktopEntryReserves) {
    // Quotes are added even where none are needed. Inside them a backslash goes before a double
    // quote, dollar sign, backtick or backslash, a percent sign is doubled, and a single quote or
    // semicolon stays as it is. So /a%b%% becomes /a%%b%%%% in quotes. The key file's own escaping
    // is a further layer and not part of this result.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/ledgemeter", "\"/usr/bin/ledgemeter\""},
        {"/a b", "\"/a b\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a$b", "\"/a\\$b\""},
        {"/a`b", "\"/a\\`b\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/a%b%%", "\"/a%%b%%%%\""},
        {"/a'b;c", "\"/a'b;c\""},
    };
    for (const auto& [path, quoted] : cases)
        EXPECT_EQ(quoteExecArgument(path), quoted) << path;
}

TEST(LoginItemText, StatusWords) {
    // The last two values are outside the enumeration. They must give a fallback word, so the
    // function may not assume that it gets a known state.
    const std::pair<AutostartState, const char*> cases[] = {
        {AutostartState::NoEntry, "nicht registriert"},
        {AutostartState::Enabled, "aktiv"},
        {AutostartState::Disabled, "deaktiviert (Autostart-Eintrag abgeschaltet)"},
        {AutostartState::ProgramMissing,
         "Programm nicht gefunden (Autostart-Eintrag zeigt ins Leere)"},
        {static_cast<AutostartState>(4), "unbekannt"},
        {static_cast<AutostartState>(-1), "unbekannt"},
    };
    for (const auto& [state, words] : cases)
        EXPECT_EQ(LoginItem::statusText(state), words) << static_cast<int>(state);
}

using ScriptedLoginService = test::FakeLoginService;

TEST(LoginCheckMode, PrintsTheReportAndUndoesItsRegistration) {
    constexpr AutostartState kNoEntry = AutostartState::NoEntry, kEnabled = AutostartState::Enabled,
                             kDisabled = AutostartState::Disabled,
                             kMissing = AutostartState::ProgramMissing;
    struct Case {
        const char* name;
        bool registerItem;
        // The second is the state the fake is to report once registering succeeds. In "register
        // refused" it is Enabled, so a report that claimed success would show "aktiv" and fail.
        AutostartState before, afterRegister;
        std::optional<std::string> registerError, unregisterError;
        std::string expected;
        std::vector<std::string> calls;
    };
    // A successful registration is always taken back, so checking leaves no entry behind; a
    // refused one is not followed by unregister. When unregister fails, its error text is not
    // printed: the final status, still "aktiv", is what tells the reader.
    const Case cases[] = {
        {"status only",
         false,
         kEnabled,
         kEnabled,
         {},
         {},
         "Status vorher: aktiv\nBundle: /opt/lm\n",
         {}},
        {"register accepted",
         true,
         kNoEntry,
         kEnabled,
         {},
         {},
         "Status vorher: nicht registriert\nBundle: /opt/lm\n"
         "register() erfolgreich \u2013 Status: aktiv\nwieder entfernt, Status: nicht "
         "registriert\n",
         {"register", "unregister"}},
        {"waiting for approval",
         true,
         static_cast<AutostartState>(7),
         kDisabled,
         {},
         {},
         "Status vorher: unbekannt\nBundle: /opt/lm\n"
         "register() erfolgreich \u2013 Status: deaktiviert (Autostart-Eintrag abgeschaltet)\n"
         "wieder entfernt, Status: nicht registriert\n",
         {"register", "unregister"}},
        {"unregister fails silently",
         true,
         kNoEntry,
         kEnabled,
         {},
         "busy",
         "Status vorher: nicht registriert\nBundle: /opt/lm\n"
         "register() erfolgreich \u2013 Status: aktiv\nwieder entfernt, Status: aktiv\n",
         {"register", "unregister"}},
        {"register refused",
         true,
         kMissing,
         kEnabled,
         "Keine Berechtigung",
         {},
         "Status vorher: Programm nicht gefunden (Autostart-Eintrag zeigt ins Leere)\nBundle: "
         "/opt/lm\n"
         "register() fehlgeschlagen: Keine Berechtigung\nNSDomain: g-file-error-quark code 2\n",
         {"register"}},
    };
    // Only a refused registration fails the check.
    const std::string refused = "register refused";
    for (const Case& c : cases) {
        // A new fake for each case, so the list of calls starts empty and holds only this run's
        // calls in their order.
        ScriptedLoginService service;
        service.current = c.before;
        service.afterRegister = c.afterRegister;
        service.registerError = c.registerError;
        service.unregisterError = c.unregisterError;
        test::CapturingTextSink out;
        EXPECT_EQ(loginItemCheck(c.registerItem, service, "/opt/lm", out), c.name == refused)
            << c.name;
        EXPECT_EQ(out.text(), c.expected) << c.name;
        EXPECT_EQ(service.calls, c.calls) << c.name;
    }
}

TEST(LoginItemCheck, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
    // Both modes must fail, even the one that only prints the status: a report nobody received is
    // no success.
    for (const bool registerItem : {false, true}) {
        test::FakeLoginService service;
        test::FullTextSink out;
        EXPECT_EQ(loginItemCheck(registerItem, service, "/opt/lm", out), 1) << registerItem;
    }
}

}  // namespace
}  // namespace lm
