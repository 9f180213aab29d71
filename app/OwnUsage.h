#pragma once

#include <cstdint>

namespace lm {

class ProcessUsage;

struct OwnUsage {
    std::uint64_t footprintBytes = 0;  // 0 when it cannot be read
    double cpuSeconds = 0;             // user plus system; 0 when it cannot be read
};

// This process's own footprint and processor time, as `usage` reads them.
OwnUsage ownUsage(ProcessUsage& usage);

}  // namespace lm
