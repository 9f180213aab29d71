#pragma once

#include <cstdint>

namespace lm {

// Number of processors online; at least 1.
std::int64_t processorCount();

}  // namespace lm
