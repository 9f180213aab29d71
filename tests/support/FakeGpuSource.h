#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/GpuSource.h"

namespace lm::test {

// Graphics devices a test sets by hand: read() gives `devices`; a rescan() puts the next list
// of `afterRescan` in their place, when one is queued.
class FakeGpuSource final : public GpuSource {
  public:
    std::vector<GpuDevice> devices;
    std::deque<std::vector<GpuDevice>> afterRescan;
    int reads = 0;
    int rescans = 0;

    static GpuDevice device(std::optional<double> loadPercent, std::string name = "GPU") {
        return GpuDevice{std::move(name), loadPercent};
    }

    std::span<const GpuDevice> read() override {
        ++reads;
        return devices;
    }
    void rescan() override {
        ++rescans;
        if (!afterRescan.empty()) {
            devices = std::move(afterRescan.front());
            afterRescan.pop_front();
        }
    }
};

}  // namespace lm::test
