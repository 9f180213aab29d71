#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/KernelCounters.h"

namespace lm::test {

// Kernel counters a test sets by hand. Every read can be made to fail by clearing it.
class FakeKernelCounters final : public KernelCounters {
  public:
    std::optional<std::uint64_t> installedMemory = 16ull << 30;
    std::int64_t processorCountValue = 8;
    std::optional<std::string> brand = std::string("Test CPU");
    std::optional<ProcessorTicks> ticks = ProcessorTicks{};
    std::optional<std::uint64_t> memoryInUse = 0;
    bool linksReadable = true;
    std::vector<NetworkLink> links;
    int tickReads = 0;

    static NetworkLink link(std::string_view name, bool up, std::uint64_t received,
                            std::uint64_t sent) {
        NetworkLink l;
        std::memcpy(l.nameBytes, name.data(), name.size());
        l.nameLength = static_cast<std::uint8_t>(name.size());
        l.up = up;
        l.receivedBytes = received;
        l.sentBytes = sent;
        return l;
    }

    std::optional<std::uint64_t> installedMemoryBytes() override { return installedMemory; }
    std::int64_t processorCount() override { return processorCountValue; }
    std::optional<std::string> processorBrand() override { return brand; }
    std::optional<ProcessorTicks> processorTicks() override {
        ++tickReads;
        return ticks;
    }
    std::optional<std::uint64_t> memoryInUseBytes() override { return memoryInUse; }
    std::optional<std::span<const NetworkLink>> networkLinks() override {
        if (!linksReadable)
            return std::nullopt;
        return std::span<const NetworkLink>(links);
    }
};

}  // namespace lm::test
