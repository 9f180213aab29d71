#include <cstdio>
#include <string>
#include <vector>

#include "app/ArgumentDispatch.h"
#include "app/Modes.h"

int main(int argc, char** argv) {
    // The process-wide values: the arguments, read once here.
    const std::vector<std::string> arguments(argv, argv + argc);
    const lm::ModeChoice choice = lm::chooseMode(arguments);
    switch (choice.kind) {
        case lm::ModeChoice::Kind::Snapshot:
            lm::runSnapshot(choice.path);
        case lm::ModeChoice::Kind::Bench:
            lm::runBench();
        case lm::ModeChoice::Kind::Sample:
            lm::runSample(choice.seconds);
        default:
            break;
    }
    std::fputs("ledgemeter: the desktop application is not built yet; use --sample or --bench\n",
               stderr);
    return 1;
}
