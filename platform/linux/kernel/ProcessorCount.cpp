#include "platform/ProcessorCount.h"

#include <unistd.h>

namespace lm {

std::int64_t processorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

}  // namespace lm
