#include "app/AppDelegate.h"

#include <utility>

#include "app/CommandLineModes.h"
#include "app/GlobalHotKey.h"
#include "app/LoginItem.h"
#include "app/SelfTest.h"
#include "sampling/Fmt.h"

namespace lm {
namespace {

constexpr const char* kReadoutKey = "menuBarReadout";
constexpr double kFakeHoverShow = 1.0;
constexpr double kFakeHoverHide = 4.0;

constexpr const char* kSymbolName = "ledgemeter-symbolic";
constexpr const char* kAppName = "Ledge Meter";
constexpr const char* kToolTip = "Ledge Meter \u2013 Maus auf die Notch";

// A Linux program quits with Ctrl+Q; the Super key belongs to the desktop.
constexpr unsigned kQuitItemModifiers = MenuModifier::Control;

constexpr FontDesc kReadoutFont{11.0, FontWeight::Medium, true};
constexpr FontDesc kCreditsFont{11.0, FontWeight::Regular, false};

constexpr const char* kCredits =
    "Systemwerte in der Notch: CPU, GPU, RAM und Netzwerk.\n\n"
    "Maus auf die Notch legen klappt das HUD auf.\n"
    "Werte kommen direkt aus Kernel-APIs \u2013 kein top, liest /proc und sysfs direkt, ohne Root.\n"
    "Kein Timer, solange nichts sichtbar ist.";

constexpr const char* kLoginExplanation =
    "\n\nDer Start bei der Anmeldung ist ein Eintrag ledgemeter.desktop im XDG-Autostart-\n"
    "Ordner ($XDG_CONFIG_HOME/autostart, meist ~/.config/autostart). Die Meldung oben sagt,\n"
    "woran das Schreiben oder L\u00f6schen dort scheiterte; ist der Ordner nicht beschreibbar,\n"
    "hilft es, ihn anzulegen oder seine Rechte zu richten.";

}  // namespace

AppDelegate::AppDelegate(AppServices services) : services_(std::move(services)) {}

// The hot key goes first: it unregisters while everything it could call still exists.
AppDelegate::~AppDelegate() {
    hotKey_.reset();
}

// Exactly "1": "true", "01", " 1" and an empty value do not switch anything on.
bool AppDelegate::switchIsOn(const char* name) const {
    const std::optional<std::string> value = services_.environment.get(name);
    return value && *value == "1";
}

void AppDelegate::applicationDidFinishLaunching() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    const ShellServices& shell = services_.shell;

    controller_ = services_.makeController();

    // Every sample goes to the menu-bar readout.
    controller_->setOnMetrics([weak](const Metrics& metrics) {
        if (auto self = weak.lock())
            self->updateStatusTitle(metrics);
    });

    // The status item, with its icon and tool tip when it has a button.
    if (shell.statusBar)
        statusItem_ = shell.statusBar->statusItemWithVariableLength();

    if (StatusButton* b = button()) {
        std::optional<StatusImage> image =
            shell.statusBar->systemSymbolImage(kSymbolName, kAppName);
        if (image)
            image->isTemplate = true;
        b->setImage(image);
        b->setImagePosition(ImagePosition::ImageOnly);
        b->setToolTip(kToolTip);
    }

    // The menu, its targets, attached to the item. A host that activates the item on a
    // left click instead of opening the menu gets the HUD toggled, like the hot key.
    if (statusItem_) {
        buildMenu();
        statusItem_->setActivateHandler([weak] {
            if (auto self = weak.lock())
                self->toggleHUD();
        });
    }

    // An absent key means off.
    menuBarReadout_ = services_.settings.boolForKey(kReadoutKey).value_or(false);

    // Applies the sampling rule at once: right after creation the controller is neither
    // expanded nor pinned, so sampling starts here only for the readout.
    controller_->setMenuBarReadoutEnabled(menuBarReadout_);

    // Icon mode or readout mode.
    applyStatusMode();

    // The global hot key; without it the menu still toggles the HUD.
    // A key another program holds is left out without a word, as is a desktop without the
    // service.
    if (shell.hotKeys) {
        Result<std::unique_ptr<HotKeyBinding>> bound =
            shell.hotKeys->bind(GlobalHotKey::kToggleHud, [weak] {
                if (auto self = weak.lock())
                    self->toggleHUD();
            });
        if (bound)
            hotKey_ = std::move(bound.value());
    }
    showKeyHint();

    if (switchIsOn("LEDGEMETER_PIN"))
        controller_->setPinned(true);

    // The self-test, between the pin and the fake hover.
    if (std::optional<double> seconds =
            selfTestSeconds(services_.environment.get("LEDGEMETER_SELFTEST"));
        seconds && shell.clock && shell.usage && shell.output && shell.exitProcess) {
        runSelfTest(*seconds, SelfTestContext{services_.mainQueue, *shell.clock, shell.usage,
                                              *shell.output, shell.exitProcess});
    }

    // As if the pointer rested on the notch from 1 s to 4 s after launch.
    if (switchIsOn("LEDGEMETER_FAKEHOVER")) {
        services_.mainQueue.asyncAfter(kFakeHoverShow, [weak] {
            if (auto self = weak.lock())
                self->controller_->showExpanded();
        });
        // The end of the rest is a pointer leaving, and leaving never closes a pinned HUD.
        services_.mainQueue.asyncAfter(kFakeHoverHide, [weak] {
            if (auto self = weak.lock(); self && !self->controller_->pinned())
                self->controller_->hideExpanded();
        });
    }
}

void AppDelegate::buildMenu() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    std::shared_ptr<Menu> menu = services_.shell.statusBar->makeMenu();
    menu->setWillOpenHandler([weak] {
        if (auto self = weak.lock())
            self->menuWillOpen();
    });

    auto heading = menu->addItem(kAppName, "");
    heading->setEnabled(false);
    menu->addSeparator();
    hudItem_ = menu->addItem("HUD anzeigen", "");
    hudItem_->setKeyEquivalentModifierMask(GlobalHotKey::menuModifiers(GlobalHotKey::kToggleHud));
    pinItem_ = menu->addItem("Immer sichtbar", "");
    readoutItem_ = menu->addItem("Live-Werte in der Men\u00fcleiste", "");
    loginItemMenuItem_ = menu->addItem("Bei der Anmeldung starten", "");
    menu->addSeparator();
    auto about = menu->addItem("\u00dcber Ledge Meter", "");
    auto quitItem = menu->addItem("Beenden", "q");
    quitItem->setKeyEquivalentModifierMask(kQuitItemModifiers);

    // Every item with an action reaches the delegate weakly.
    using Action = void (AppDelegate::*)();
    const std::pair<MenuItem*, Action> targets[] = {
        {hudItem_.get(), &AppDelegate::toggleHUD},
        {pinItem_.get(), &AppDelegate::togglePin},
        {readoutItem_.get(), &AppDelegate::toggleMenuBar},
        {loginItemMenuItem_.get(), &AppDelegate::toggleLoginItem},
        {about.get(), &AppDelegate::showAbout},
        {quitItem.get(), &AppDelegate::quit},
    };
    for (const auto& [item, action] : targets) {
        item->setAction([weak, action = action] {
            if (auto self = weak.lock())
                ((*self).*action)();
        });
    }

    statusItem_->setMenu(std::move(menu));
}

void AppDelegate::applicationWillTerminate() {
    if (controller_)
        controller_->shutdown();
}

// The menu names the key only while it is bound: a portal binds it late, or never, or loses
// it with the desktop's portal.
void AppDelegate::showKeyHint() {
    if (hudItem_)
        hudItem_->setKeyEquivalent(
            hotKey_ && hotKey_->isBound() ? GlobalHotKey::menuKey(GlobalHotKey::kToggleHud) : "");
}

void AppDelegate::menuWillOpen() {
    if (!controller_)
        return;
    if (hudItem_)
        hudItem_->setState(controller_->expanded() || controller_->pinned());
    if (pinItem_)
        pinItem_->setState(controller_->pinned());
    if (readoutItem_)
        readoutItem_->setState(menuBarReadout_);
    showKeyHint();
    const bool geometry = controller_->hasGeometry();
    if (hudItem_)
        hudItem_->setEnabled(geometry);
    if (pinItem_)
        pinItem_->setEnabled(geometry);
    if (loginItemMenuItem_) {
        loginItemMenuItem_->setState(services_.shell.login &&
                                     services_.shell.login->status() == AutostartState::Enabled);
    }
}

void AppDelegate::toggleHUD() {
    if (!controller_)
        return;
    if (controller_->expanded() || controller_->pinned()) {
        controller_->setPinned(false);
        controller_->hideExpanded();
    } else {
        controller_->showExpanded();
    }
}

void AppDelegate::togglePin() {
    if (controller_)
        controller_->setPinned(!controller_->pinned());
}

void AppDelegate::toggleMenuBar() {
    menuBarReadout_ = !menuBarReadout_;
    // A failed save keeps the new state for this run; the next launch reads the old one.
    (void)services_.settings.setBool(kReadoutKey, menuBarReadout_);
    if (controller_)
        controller_->setMenuBarReadoutEnabled(menuBarReadout_);
    applyStatusMode();
}

void AppDelegate::updateStatusTitle(const Metrics& metrics) {
    if (!menuBarReadout_)
        return;
    const std::string text = Fmt::menuBar(metrics);
    if (StatusButton* b = button())
        b->setAttributedTitle(text, kReadoutFont);
}

void AppDelegate::applyStatusMode() {
    if (StatusButton* b = button())
        b->setImagePosition(menuBarReadout_ ? ImagePosition::ImageLeading
                                            : ImagePosition::ImageOnly);
    if (menuBarReadout_) {
        if (controller_)
            updateStatusTitle(controller_->lastMetrics());
    } else if (StatusButton* b = button()) {
        b->setTitle("");
    }
}

void AppDelegate::toggleLoginItem() {
    LoginService* login = services_.shell.login;
    if (!login)
        return;
    const bool wasEnabled = login->status() == AutostartState::Enabled;
    const Result<> changed = LoginItem::set(*login, !wasEnabled);
    if (changed) {
        if (loginItemMenuItem_)
            loginItemMenuItem_->setState(login->status() == AutostartState::Enabled);
        return;
    }
    AlertContent alert;
    alert.messageText = wasEnabled ? "Login-Item konnte nicht entfernt werden"
                                   : "Login-Item konnte nicht eingerichtet werden";
    alert.informativeText = changed.error() +
                            "\n\nStatus: " + LoginItem::statusText(login->status()) +
                            kLoginExplanation;
    alert.style = AlertContent::Style::Warning;
    alert.buttons = {"OK"};
    if (Dialogs* dialogs = services_.shell.dialogs) {
        dialogs->activateIgnoringOtherApps();
        (void)dialogs->runModalAlert(alert);
    }
}

void AppDelegate::showAbout() {
    Dialogs* dialogs = services_.shell.dialogs;
    if (!dialogs)
        return;
    AboutPanelOptions options;
    options.credits = kCredits;
    options.creditsFont = kCreditsFont;
    options.applicationName = kAppName;
    options.applicationVersion = programVersion();
    dialogs->orderFrontStandardAboutPanel(options);
    dialogs->activateIgnoringOtherApps();
}

void AppDelegate::perform(RemoteCommand command) {
    switch (command) {
        case RemoteCommand::ToggleHud:
            return toggleHUD();
        case RemoteCommand::TogglePin:
            return togglePin();
        case RemoteCommand::Quit:
            return quit();
    }
}

void AppDelegate::quit() {
    if (services_.shell.terminate)
        services_.shell.terminate();
}

}  // namespace lm
