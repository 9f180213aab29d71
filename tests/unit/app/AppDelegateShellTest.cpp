#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <fstream>

#include "app/AppDelegate.h"
#include "app/LoginItem.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/desktop/XdgAutostart.h"
#include "support/FakeDispatch.h"
#include "support/FakeEnvironment.h"
#include "support/FakeHudControl.h"
#include "support/FakeSettings.h"
#include "support/FakeShellServices.h"
#include "support/FakeStatusBar.h"

namespace lm::test {
namespace {

const char* const kReadoutTitle = "Live-Werte in der Men\u00fcleiste";
const char* const kLoginTitle = "Bei der Anmeldung starten";

class ShellTest : public testing::Test {
  protected:
    void launch() {
        ShellServices shell;
        shell.statusBar = withStatusBar ? &bar : nullptr;
        shell.hotKeys = &hotKeys;
        shell.login = loginService;
        shell.dialogs = &dialogs;
        shell.clock = &dispatch.clock();
        shell.usage = [this] {
            if (onUsage)
                onUsage();
            return OwnUsage{1048576, 0};
        };
        shell.output = &output;
        shell.exitProcess = [this](int status) { exits.push_back(status); };
        shell.terminate = [this] {
            ++terminations;
            delegate->applicationWillTerminate();
        };
        delegate = std::make_shared<AppDelegate>(AppServices{
            environment, settings, dispatch.mainQueue(), [this] { return hud; }, shell});
        delegate->applicationDidFinishLaunching();
    }
    FakeStatusItem& item() { return *bar.last; }
    FakeMenu& menu() { return *bar.last->menu; }
    FakeMenuItem& menuItem(const std::string& title) { return menu().item(title); }
    std::vector<std::string> hudCalls() { return hud->callsBeyondSetup(); }

    FakeDispatch dispatch;
    FakeEnvironment environment;
    FakeSettings settings;
    FakeStatusBar bar;
    FakeHotKeyService hotKeys;
    FakeLoginService login;
    LoginService* loginService = &login;
    FakeDialogs dialogs;
    bool withStatusBar = true;
    std::shared_ptr<FakeHudControl> hud = std::make_shared<FakeHudControl>();
    std::shared_ptr<AppDelegate> delegate;
    CapturingTextSink output;
    std::vector<int> exits;
    int terminations = 0;
    std::function<void()> onUsage;
};

TEST_F(ShellTest, LaunchBuildsTheStatusItemAndItsMenu) {
    launch();
    ASSERT_TRUE(bar.last);
    ASSERT_TRUE(item().img);
    EXPECT_EQ(item().img->name, "ledgemeter-symbolic");
    EXPECT_EQ(item().img->accessibilityDescription, "Ledge Meter");
    EXPECT_TRUE(item().img->isTemplate);
    EXPECT_EQ(item().position, ImagePosition::ImageOnly);
    EXPECT_EQ(item().toolTip, "Ledge Meter \u2013 Maus auf die Notch");
    EXPECT_EQ(item().title, "");

    struct Row {
        const char* title;  // "" for a separator
        bool enabled, action;
        const char* key;
        unsigned mask;
    };
    const Row rows[] = {
        {"Ledge Meter", false, false, "", 0},
        {"", true, false, "", 0},
        {"HUD anzeigen", true, true, "n", 0x180000},
        {"Immer sichtbar", true, true, "", 0},
        {kReadoutTitle, true, true, "", 0},
        {kLoginTitle, true, true, "", 0},
        {"", true, false, "", 0},
        {"\u00dcber Ledge Meter", true, true, "", 0},
        {"Beenden", true, true, "q", 0x40000},
    };
    ASSERT_TRUE(item().menu);
    ASSERT_EQ(menu().items.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const FakeMenuItem& m = *menu().items[i];
        EXPECT_EQ(m.isSeparator(), rows[i].title[0] == '\0') << i;
        EXPECT_EQ(m.title(), rows[i].title) << i;
        EXPECT_EQ(m.enabled, rows[i].enabled) << i;
        EXPECT_EQ(m.hasAction(), rows[i].action) << i;
        EXPECT_EQ(m.key, rows[i].key) << i;
        EXPECT_EQ(m.mask, rows[i].mask) << i;
        EXPECT_FALSE(m.stateValue) << i << ": no item starts with a mark";
    }
    EXPECT_TRUE(menu().willOpen);
}

// The readout is applied before the hot key is made, the pin follows the hot key and the
// self-test follows the pin.
TEST_F(ShellTest, LaunchStepsRunInTheirOrder) {
    settings.values["menuBarReadout"] = true;
    environment.values["LEDGEMETER_PIN"] = "1";
    environment.values["LEDGEMETER_SELFTEST"] = "1";
    std::vector<std::string> atHotKey, atSelfTest;
    std::string titleAtHotKey;
    bool menuAtHotKey = false;
    hotKeys.onBind = [&] {
        atHotKey = hud->calls;
        titleAtHotKey = item().title;
        menuAtHotKey = item().menu != nullptr;
    };
    onUsage = [&] {
        if (atSelfTest.empty())
            atSelfTest = hud->calls;
    };
    launch();
    EXPECT_EQ(atHotKey,
              (std::vector<std::string>{"setOnMetrics", "setMenuBarReadoutEnabled(true)"}));
    EXPECT_TRUE(menuAtHotKey);
    EXPECT_EQ(titleAtHotKey,
              "\u2013  \u2193"
              "0,0B \u2191"
              "0,0B");
    EXPECT_EQ(atSelfTest,
              (std::vector<std::string>{"setOnMetrics", "setMenuBarReadoutEnabled(true)",
                                        "setPinned(true)", "showExpanded"}));
}

TEST_F(ShellTest, StoredReadoutShowsTheInitialRecordAtOnceAndEverySampleAfter) {
    settings.values["menuBarReadout"] = true;
    launch();
    EXPECT_TRUE(hud->readout);
    EXPECT_EQ(item().position, ImagePosition::ImageLeading);
    EXPECT_EQ(item().title,
              "\u2013  \u2193"
              "0,0B \u2191"
              "0,0B");
    ASSERT_TRUE(item().font);
    EXPECT_EQ(item().font->pointSize, 11.0);
    EXPECT_EQ(item().font->weight, FontWeight::Medium);
    EXPECT_TRUE(item().font->monospacedDigits);

    Metrics m;
    m.cpu = 0.123;
    m.down = 1536;
    m.up = 512;
    hud->deliver(m);
    EXPECT_EQ(item().title,
              "12%  \u2193"
              "1,5KB \u2191"
              "512B");
}

TEST_F(ShellTest, ToggleReadoutSwitchesModeSamplingAndTheStoredSetting) {
    launch();
    Metrics m;
    m.cpu = 0.5;
    hud->deliver(m);  // the HUD was open before: its last record is shown at once
    EXPECT_EQ(item().title, "");

    menuItem(kReadoutTitle).click();
    EXPECT_TRUE(delegate->menuBarReadout());
    EXPECT_EQ(settings.values["menuBarReadout"], true);
    EXPECT_TRUE(hud->readout);
    EXPECT_EQ(item().position, ImagePosition::ImageLeading);
    EXPECT_EQ(item().title,
              "50%  \u2193"
              "0,0B \u2191"
              "0,0B");
    EXPECT_FALSE(menuItem(kReadoutTitle).stateValue) << "the mark waits for the menu to open";

    menuItem(kReadoutTitle).click();
    EXPECT_EQ(settings.values["menuBarReadout"], false);
    EXPECT_EQ(settings.saves, 2);
    EXPECT_FALSE(hud->readout);
    EXPECT_EQ(item().position, ImagePosition::ImageOnly);
    EXPECT_EQ(item().title, "");
    const int writes = item().titleWrites;
    hud->deliver(m);
    EXPECT_EQ(item().title, "");
    EXPECT_EQ(item().titleWrites, writes) << "samples do not bring the text back";
}

TEST_F(ShellTest, AFailedSaveKeepsTheNewStateForThisRun) {
    settings.saveWorks = false;
    launch();
    menuItem(kReadoutTitle).click();
    EXPECT_TRUE(delegate->menuBarReadout());
    EXPECT_TRUE(hud->readout);
    menu().open();
    EXPECT_TRUE(menuItem(kReadoutTitle).state());
}

TEST_F(ShellTest, WithoutButtonTheMenuStillWorksAndNothingIsDrawn) {
    bar.withButton = false;
    settings.values["menuBarReadout"] = true;
    launch();
    EXPECT_EQ(item().titleWrites, 0);
    EXPECT_FALSE(item().position);
    ASSERT_TRUE(item().menu);
    menuItem(kReadoutTitle).click();
    EXPECT_FALSE(hud->readout);
    EXPECT_EQ(settings.values["menuBarReadout"], false);
}

TEST_F(ShellTest, ToggleHudAndPinFollowTheControllersState) {
    struct Case {
        bool expanded, pinned;
        const char* op;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, false, "hud", {"showExpanded"}},
        {true, false, "hud", {"setPinned(false)", "hideExpanded"}},
        {true, true, "hud", {"setPinned(false)", "hideExpanded"}},
        {false, false, "pin", {"setPinned(true)", "showExpanded"}},
        {true, true, "pin", {"setPinned(false)"}},
    };
    for (const Case& c : cases) {
        hud = std::make_shared<FakeHudControl>();
        launch();
        hud->isExpanded = c.expanded;
        hud->isPinned = c.pinned;
        hud->calls.clear();
        menuItem(std::string(c.op) == "hud" ? "HUD anzeigen" : "Immer sichtbar").click();
        EXPECT_EQ(hud->calls, c.calls) << c.op << c.expanded << c.pinned;
    }
}

TEST_F(ShellTest, OpeningTheMenuRefreshesMarksAndEnablement) {
    struct Case {
        bool expanded, pinned, geometry, readout;
        AutostartState loginState;
        bool hudOn, pinOn, loginOn;
    };
    const Case cases[] = {
        {false, false, true, false, AutostartState::NoEntry, false, false, false},
        {true, false, true, true, AutostartState::Enabled, true, false, true},
        {true, true, true, false, AutostartState::Disabled, true, true, false},
        {false, false, false, true, AutostartState::ProgramMissing, false, false, false},
    };
    for (const Case& c : cases) {
        hud = std::make_shared<FakeHudControl>();
        settings.values["menuBarReadout"] = c.readout;
        launch();
        hud->isExpanded = c.expanded;
        hud->isPinned = c.pinned;
        hud->geometry = c.geometry;
        login.current = c.loginState;
        menu().open();
        EXPECT_EQ(menuItem("HUD anzeigen").state(), c.hudOn);
        EXPECT_EQ(menuItem("Immer sichtbar").state(), c.pinOn);
        EXPECT_EQ(menuItem(kReadoutTitle).state(), c.readout);
        EXPECT_EQ(menuItem(kLoginTitle).state(), c.loginOn);
        EXPECT_EQ(menuItem("HUD anzeigen").enabled, c.geometry);
        EXPECT_EQ(menuItem("Immer sichtbar").enabled, c.geometry);
    }
}

TEST_F(ShellTest, PinSwitchShowsBothMarksOnAtTheFirstOpening) {
    environment.values["LEDGEMETER_PIN"] = "1";
    launch();
    menu().open();
    EXPECT_TRUE(menuItem("HUD anzeigen").state());
    EXPECT_TRUE(menuItem("Immer sichtbar").state());
}

TEST_F(ShellTest, HotKeyTogglesTheHudWhileTheDelegateLives) {
    launch();
    EXPECT_TRUE(delegate->hasHotKey());
    EXPECT_EQ(hotKeys.key, "n");
    EXPECT_EQ(hotKeys.modifiers, KeyCombination::Alt | KeyCombination::Super);
    EXPECT_EQ(hotKeys.bindings, 1);
    EXPECT_TRUE(hotKeys.press());
    EXPECT_TRUE(hud->expanded());
    EXPECT_TRUE(hotKeys.press());
    EXPECT_FALSE(hud->expanded());
    delegate.reset();
    EXPECT_EQ(hotKeys.bindings, 0);
    EXPECT_FALSE(hotKeys.press());
}

TEST_F(ShellTest, ActivatingTheItemTogglesTheHudWhileTheDelegateLives) {
    launch();
    ASSERT_TRUE(item().activate);
    const auto activate = item().activate;
    activate();
    EXPECT_TRUE(hud->expanded());
    activate();
    EXPECT_FALSE(hud->expanded());
    delegate.reset();
    activate();
    EXPECT_FALSE(hud->expanded());
}

TEST_F(ShellTest, HotKeyThatCannotBeRegisteredIsLeftOutSilently) {
    hotKeys.refusal = "Die Tastenkombination h\u00e4lt schon ein anderes Programm";
    launch();
    EXPECT_FALSE(delegate->hasHotKey());
    EXPECT_EQ(hotKeys.bindings, 0);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(output.writes.empty());
}

// The menu names Alt+Super+N only while the key is bound: not where it could not be
// registered, not before a portal has bound it, and no longer once the binding is lost.
TEST_F(ShellTest, TheMenuNamesTheKeyOnlyWhileItIsBound) {
    hotKeys.refusal = "vergeben";
    launch();
    menu().open();
    EXPECT_EQ(menuItem("HUD anzeigen").key, "");

    hotKeys.refusal.reset();
    hotKeys.bound = false;
    launch();
    EXPECT_EQ(menuItem("HUD anzeigen").key, "");
    hotKeys.bound = true;
    menu().open();
    EXPECT_EQ(menuItem("HUD anzeigen").key, "n");
    EXPECT_EQ(menuItem("HUD anzeigen").mask, 0x180000u);
    hotKeys.bound = false;
    menu().open();
    EXPECT_EQ(menuItem("HUD anzeigen").key, "");
}

TEST_F(ShellTest, ToggleLoginItemRegistersUnlessEnabled) {
    struct Case {
        AutostartState before;
        const char* call;
        bool markAfter;
    };
    const Case cases[] = {{AutostartState::NoEntry, "register", true},
                          {AutostartState::Enabled, "unregister", false},
                          {AutostartState::Disabled, "register", true},
                          {AutostartState::ProgramMissing, "register", true}};
    for (const Case& c : cases) {
        login = FakeLoginService{};
        login.current = c.before;
        launch();
        menuItem(kLoginTitle).click();
        EXPECT_EQ(login.calls, std::vector<std::string>{c.call}) << c.call;
        EXPECT_EQ(menuItem(kLoginTitle).state(), c.markAfter) << c.call;
        EXPECT_TRUE(dialogs.calls.empty());
    }
}

// The real autostart entry in a temporary configuration folder, switched from the menu.
TEST_F(ShellTest, LoginItemSwitchesTheAutostartEntry) {
    GCharPtr dir(g_dir_make_tmp("lm-shell-XXXXXX", nullptr));
    ASSERT_TRUE(dir);
    const std::string root = dir.get();
    const std::string program = root + "/ledge meter $HOME";
    std::ofstream(program) << "#!/bin/sh\n";
    chmod(program.c_str(), 0755);
    XdgAutostart autostart(root, LoginItem::entry(), program);
    loginService = &autostart;
    launch();

    menu().open();
    EXPECT_FALSE(menuItem(kLoginTitle).state());
    menuItem(kLoginTitle).click();
    EXPECT_TRUE(menuItem(kLoginTitle).state());
    EXPECT_TRUE(g_file_test((root + "/autostart/ledgemeter.desktop").c_str(), G_FILE_TEST_EXISTS));
    menuItem(kLoginTitle).click();
    EXPECT_FALSE(menuItem(kLoginTitle).state());
    EXPECT_FALSE(g_file_test((root + "/autostart/ledgemeter.desktop").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(dialogs.calls.empty());

    // A folder that cannot be made: the alert, and the mark stays off.
    ASSERT_EQ(g_rmdir((root + "/autostart").c_str()), 0);
    std::ofstream(root + "/autostart") << "in the way";
    menuItem(kLoginTitle).click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Login-Item konnte nicht eingerichtet werden");
    EXPECT_FALSE(menuItem(kLoginTitle).state());
    GCharPtr cmd(g_strdup_printf("rm -rf '%s'", root.c_str()));
    EXPECT_EQ(system(cmd.get()), 0);
}

TEST_F(ShellTest, RefusedLoginChangeShowsAnAlertAndLeavesTheMark) {
    const std::string explanation =
        "\n\nDer Start bei der Anmeldung ist ein Eintrag ledgemeter.desktop im XDG-Autostart-\n"
        "Ordner ($XDG_CONFIG_HOME/autostart, meist ~/.config/autostart). Die Meldung oben sagt,\n"
        "woran das Schreiben oder L\u00f6schen dort scheiterte; ist der Ordner nicht beschreibbar,\n"
        "hilft es, ihn anzulegen oder seine Rechte zu richten.";
    struct Case {
        AutostartState before;
        const char* message;
        const char* statusWords;
    };
    const Case cases[] = {
        {AutostartState::NoEntry, "Login-Item konnte nicht eingerichtet werden",
         "nicht registriert"},
        {AutostartState::Enabled, "Login-Item konnte nicht entfernt werden", "aktiv"},
        {AutostartState::Disabled, "Login-Item konnte nicht eingerichtet werden",
         "deaktiviert (Autostart-Eintrag abgeschaltet)"},
    };
    for (const Case& c : cases) {
        login = FakeLoginService{};
        dialogs = FakeDialogs{};
        login.current = c.before;
        login.registerError = login.unregisterError = "Keine Berechtigung";
        launch();
        menuItem(kLoginTitle).click();
        EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"activate", "alert"}));
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        const AlertContent& a = dialogs.alerts[0];
        EXPECT_EQ(a.messageText, c.message);
        EXPECT_EQ(a.informativeText,
                  std::string("Keine Berechtigung\n\nStatus: ") + c.statusWords + explanation);
        EXPECT_EQ(a.style, AlertContent::Style::Warning);
        EXPECT_EQ(a.buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(menuItem(kLoginTitle).stateValue);
    }
}

TEST_F(ShellTest, AboutShowsNameVersionAndCreditsThenComesToFront) {
    launch();
    menuItem("\u00dcber Ledge Meter").click();
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"about", "activate"}));
    ASSERT_TRUE(dialogs.about);
    EXPECT_EQ(dialogs.about->applicationName, "Ledge Meter");
    EXPECT_EQ(dialogs.about->applicationVersion, "0.1");
    EXPECT_EQ(dialogs.about->credits,
              "Systemwerte in der Notch: CPU, GPU, RAM und Netzwerk.\n\n"
              "Maus auf die Notch legen klappt das HUD auf.\n"
              "Werte kommen direkt aus Kernel-APIs \u2013 kein top, liest /proc und sysfs direkt, ohne Root.\n"
              "Kein Timer, solange nichts sichtbar ist.");
    EXPECT_EQ(dialogs.about->creditsFont.pointSize, 11.0);
    EXPECT_EQ(dialogs.about->creditsFont.weight, FontWeight::Regular);
}

TEST_F(ShellTest, QuitTerminatesAndTheHudIsShutDown) {
    launch();
    menuItem("Beenden").click();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(hud->calls.back(), "shutdown");
}

TEST_F(ShellTest, MenuActionsDoNothingOnceTheDelegateIsGone) {
    launch();
    auto quitItem = menu().items.back();
    auto hudItem = menu().items[2];
    auto willOpen = menu().willOpen;
    delegate.reset();
    hud->calls.clear();
    quitItem->click();
    hudItem->click();
    willOpen();
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(hud->calls.empty());
}

TEST_F(ShellTest, SelfTestSwitchStartsARunOnlyForAFiniteNumber) {
    struct Case {
        const char* value;
        std::size_t lines;
    };
    const Case cases[] = {{"2.5", 1}, {"12", 3}, {"abc", 0}, {"6 ", 0}, {"inf", 0}, {"nan", 0}};
    for (const Case& c : cases) {
        output.writes.clear();
        exits.clear();
        environment.values["LEDGEMETER_SELFTEST"] = c.value;
        launch();
        dispatch.advance(20);
        EXPECT_EQ(output.writes.size(), c.lines) << c.value;
        EXPECT_EQ(exits.size(), c.lines ? 1u : 0u) << c.value;
    }
}

TEST_F(ShellTest, WithoutATrayTheRestStillLaunches) {
    withStatusBar = false;
    environment.values["LEDGEMETER_PIN"] = "1";
    launch();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->hasHotKey());
    EXPECT_TRUE(hud->pinned());
    delegate->toggleMenuBar();
    delegate->menuWillOpen();
    EXPECT_TRUE(hud->readout);
}

}  // namespace
}  // namespace lm::test
