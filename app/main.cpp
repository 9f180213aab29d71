#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ArgumentDispatch.h"
#include "app/Modes.h"

int main(int argc, char** argv) {
    // The process-wide values: the arguments, read once here.
    const std::vector<std::string> arguments(argv, argv + argc);
    const lm::ModeChoice choice = lm::chooseMode(arguments);
    switch (choice.kind) {
        case lm::ModeChoice::Kind::Help:
            lm::runHelp();
        case lm::ModeChoice::Kind::Version:
            lm::runVersion();
        case lm::ModeChoice::Kind::Snapshot:
            lm::runSnapshot(choice.path);
        case lm::ModeChoice::Kind::LoginStatus:
            lm::runLoginItemCheck(false);
        case lm::ModeChoice::Kind::LoginRegister:
            lm::runLoginItemCheck(true);
        case lm::ModeChoice::Kind::Bench:
            lm::runBench();
        case lm::ModeChoice::Kind::Sample:
            lm::runSample(choice.seconds);
        case lm::ModeChoice::Kind::Remote:
            lm::runRemote(choice.command);
        case lm::ModeChoice::Kind::SetNotch:
            lm::runSetNotch(choice.path);
        case lm::ModeChoice::Kind::MissingValue:
            lm::runMissingValue(choice.path);
        case lm::ModeChoice::Kind::Application:
            break;
    }
    return lm::runApplication();
}
