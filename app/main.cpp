#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ArgumentDispatch.h"
#include "app/Modes.h"
#include "platform/Application.h"
#include "platform/System.h"

namespace {

// Quit signals are held from before the libraries' own start-up code runs: a SIGTERM in the
// first milliseconds of a start must end it cleanly, not kill it halfway (the entries of
// .preinit_array run before any constructor, in the executable only).
void holdQuitSignalsFirst(int, char**, char**) {
    lm::holdQuitSignals();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*holdAtStart)(int, char**, char**) =
    &holdQuitSignalsFirst;

// This machine's parts: the one place where the program names its Linux implementations.
lm::System linuxSystem() {
    return lm::System{
        .environment = lm::processEnvironment(),
        .out = lm::standardOutput(),
        .err = lm::standardError(),
        .log = lm::systemLog(),
        .clock = lm::systemClock(),
        .processUsage = lm::systemProcessUsage(),
        .graphics = lm::systemGraphics,
        .graphicsDeviceName = lm::systemGraphicsDeviceName,
        .bitmaps = lm::systemBitmaps,
        .files = lm::systemFileWriter,
        .settings = lm::makeUserSettings,
        .openApplication = lm::openPlatformApplication,
        .instanceClaim = lm::makeInstanceClaim,
        .sendRemote = lm::sendRemoteCommand,
        .loginService = lm::makeLoginService,
        .executablePath = lm::mainBundlePath,
        .detailCounters = lm::makeSystemDetailCounters,
    };
}

}  // namespace

int main(int argc, char** argv) {
    // The process-wide values: the arguments, read once here.
    const std::vector<std::string> arguments(argv, argv + argc);
    const lm::ModeChoice choice = lm::chooseMode(arguments);
    // Only the application has handlers for them; every other mode ends the usual way.
    if (choice.kind != lm::ModeChoice::Kind::Application)
        lm::releaseQuitSignals();
    const lm::System system = linuxSystem();
    switch (choice.kind) {
        case lm::ModeChoice::Kind::Help:
            lm::runHelp(system);
        case lm::ModeChoice::Kind::Version:
            lm::runVersion(system);
        case lm::ModeChoice::Kind::Snapshot:
            lm::runSnapshot(choice.path, system);
        case lm::ModeChoice::Kind::LoginStatus:
            lm::runLoginItemCheck(false, system);
        case lm::ModeChoice::Kind::LoginRegister:
            lm::runLoginItemCheck(true, system);
        case lm::ModeChoice::Kind::Bench:
            lm::runBench(system);
        case lm::ModeChoice::Kind::Sample:
            lm::runSample(choice.seconds, choice.details, system);
        case lm::ModeChoice::Kind::Remote:
            lm::runRemote(choice.command, system);
        case lm::ModeChoice::Kind::SetNotch:
            lm::runSetNotch(choice.path, system);
        case lm::ModeChoice::Kind::MissingValue:
            lm::runMissingValue(choice.path, system);
        case lm::ModeChoice::Kind::Application:
            break;
    }
    return lm::runApplication(system);
}
