#pragma once

#include <memory>

#include "panel/MetricsSource.h"

namespace lm {

// This machine's SystemSampler as the panel's metrics source.
std::unique_ptr<MetricsSource> makeSystemSamplerSource();

}  // namespace lm
