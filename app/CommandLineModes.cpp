/*
 * Carries out the command-line modes that print a text or send a command to the running instance,
 * and then ends the process. Help, version and a missing value share one path that writes and
 * exits. A remote command goes through a sender passed in as a function, and its result becomes an
 * exit status plus, on failure, one line on the error sink. The helpers that build texts or return
 * a status do not exit themselves; the run functions do.
 */
#include "app/CommandLineModes.h"

#include <cstdlib>

#include "app/Modes.h"
#include "panel/NotchGeometry.h"
#include "sampling/Utf8.h"

namespace lm {

// Also fills the version in the About panel, so that and --version show the same string.
const char* programVersion() {
    return LEDGEMETER_VERSION;
}

std::string usageText() {
    // Appended, not `"..." + std::string`, which GCC 12 takes for an overlapping copy.
    std::string text =
           "Aufruf: ledgemeter [SCHALTER]\n"
           "\n"
           "Ohne Schalter startet Ledge Meter: das HUD an der Notch und das Symbol im\n"
           "Infobereich. L\u00e4uft es schon, bleibt es bei der einen Instanz.\n"
           "\n"
           "  --sample N             N Sekunden lang jede Sekunde eine Zeile Live-Werte\n"
           "  --sample N --details   dazu Temperaturen, alle GPUs, Kerne, Swap, Speicherdruck\n"
           "  --bench                mittlere Dauer einer Messung\n"
           "  --snapshot DATEI.png   das HUD mit festen Vorf\u00fchrwerten als PNG (ohne Display)\n"
           "  --login-status         Stand des Autostart-Eintrags\n"
           "  --login-register       Autostart-Eintrag anlegen und wieder entfernen (Probe)\n"
           "  --toggle               HUD der laufenden Instanz auf- oder zuklappen\n"
           "  --toggle-pin           HUD der laufenden Instanz anheften oder l\u00f6sen\n"
           "  --quit                 laufende Instanz beenden\n"
           "  --set-notch BxH|none   Notch-Gr\u00f6\u00dfe in Punkten speichern (z. B. 200x32)\n"
           "                         oder none: kein HUD, nur das Symbol\n"
           "  --help                 diese Hilfe\n"
           "  --version              Versionsnummer\n"
           "\n"
           "Umgebung:\n"
           "  LEDGEMETER_NOTCH=BxH   Notch f\u00fcr diesen Lauf (vor Einstellung und Erkennung),\n"
           "                         none: kein HUD in diesem Lauf\n"
           "  LEDGEMETER_PIN=1       HUD beim Start angeheftet\n"
           "  LEDGEMETER_FAKEHOVER=1 HUD \u00f6ffnet 1 s nach dem Start, klappt nach 4 s zu\n"
           "  LEDGEMETER_SELFTEST=S  nach S Sekunden den eigenen Verbrauch melden und enden\n"
           "  LEDGEMETER_DEBUG=1     Diagnosezeilen zu Bildschirm, Zeiger und Panel\n"
           "\n"
           "Einstellung: notch=BxH in $XDG_CONFIG_HOME/ledgemeter/settings.ini\n"
           "(~/.config/ledgemeter/settings.ini), geschrieben von --set-notch.\n"
           "Erlaubt: ";
    // The permitted sizes are asked for at run time, so this text holds no second copy of the
    // limits to keep in step.
    text += usableNotchText();
    text += ". Ohne Angabe und ohne\n"
           "erkannte Notch h\u00e4ngt das HUD an einer von 200x32 oben in der Mitte des\n"
           "ersten Bildschirms; notch=none hei\u00dft: kein HUD.\n";
    return text;
}

// These spellings must match the switches chooseMode tests, since error lines quote them back to
// the user.
const char* remoteSwitch(RemoteCommand command) {
    switch (command) {
        case RemoteCommand::ToggleHud:
            return "--toggle";
        case RemoteCommand::TogglePin:
            return "--toggle-pin";
        case RemoteCommand::Quit:
            return "--quit";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "";
}

// Returns 0 only when the command was delivered. Every other listed result picks a line, which is
// written once after the switch, and returns 1. With Quit and NoAnswer the line reads "ledgemeter:
// --quit: Ledge Meter antwortet nicht".
int remoteCommand(RemoteCommand command, const RemoteSender& send, TextSink& err) {
    // What another program answered is shown as text, never acted on by the terminal, and
    // on one line of a length a terminal shows.
    constexpr std::size_t kAnswerCharacters = 200;
    // Filled by the sender and read only for BadReply, where it is printed as the type of the
    // reply, and for Failed, where it is the message.
    std::string error;
    const std::string prefix = std::string("ledgemeter: ") + remoteSwitch(command);
    std::string line;
    switch (send(command, error)) {
        case RemoteResult::Delivered:
            return 0;
        case RemoteResult::NotRunning:
            // Leaves out the switch name, so the line is the same for all three commands.
            line = "ledgemeter: Ledge Meter l\u00e4uft nicht";
            break;
        case RemoteResult::NoBus:
            line = prefix + " braucht einen D-Bus-Sitzungsbus, und es ist keiner erreichbar";
            break;
        case RemoteResult::BusSilent:
            line = prefix + ": der D-Bus-Sitzungsbus antwortet nicht";
            break;
        case RemoteResult::NoAnswer:
            line = prefix + ": Ledge Meter antwortet nicht";
            break;
        case RemoteResult::BadReply:
            line = prefix + ": unerwartete Antwort vom Typ " + text::printableLine(error, kAnswerCharacters);
            break;
        case RemoteResult::Failed:
            line = prefix + ": " + text::printableLine(error, kAnswerCharacters);
            break;
    }
    err.write(line + "\n");
    return 1;
}

namespace {

// Does not return, so nothing after a call to it runs and the callers' locals are not destroyed.
[[noreturn]] void writeAndExit(TextSink& sink, const std::string& text, int status) {
    sink.write(text);
    std::exit(status);
}

}  // namespace

void runHelp(const System& system) {
    writeAndExit(system.out, usageText(), 0);
}

void runVersion(const System& system) {
    writeAndExit(system.out, std::string("ledgemeter ") + programVersion() + "\n", 0);
}

void runMissingValue(const std::string& flag, const System& system) {
    // The usage goes to the error sink, leaving standard output empty for a pipe, and status 2
    // differs from the 1 of a failed remote command. A lone --sample ends here with "ledgemeter:
    // --sample braucht einen Wert".
    writeAndExit(system.err, "ledgemeter: " + flag + " braucht einen Wert\n\n" + usageText(), 2);
}

void runRemote(RemoteCommand command, const System& system) {
    // The lambda supplies the environment, which remoteCommand itself never sees, so that function
    // works with any sender of the same shape.
    std::exit(remoteCommand(
        command,
        [&system](RemoteCommand c, std::string& error) {
            return system.sendRemote(system.environment, c, error);
        },
        system.err));
}

}  // namespace lm
