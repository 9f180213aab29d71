#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lm {

// Cumulative processor ticks summed over all processors; 32 bits wide, so they wrap.
struct ProcessorTicks {
    std::uint32_t user = 0;
    std::uint32_t system = 0;
    std::uint32_t idle = 0;
    std::uint32_t nice = 0;
};

// One network link of a listing. The name is kept inline so a listing allocates nothing.
struct NetworkLink {
    static constexpr std::size_t kNameCapacity = 16;
    char nameBytes[kNameCapacity] = {};
    std::uint8_t nameLength = 0;
    bool up = false;
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;

    std::string_view name() const { return {nameBytes, nameLength}; }
};

// The kernel's facts (read once by their users) and live counters. Every read may fail; the
// caller decides what a failure means.
class KernelCounters {
  public:
    virtual ~KernelCounters() = default;

    // The memory the machine has, in bytes.
    virtual std::optional<std::uint64_t> installedMemoryBytes() = 0;
    // The processors online, or else the processors present; at least 1.
    virtual std::int64_t processorCount() = 0;
    // The processor's brand text as the kernel reports it (bytes, not validated as UTF-8).
    virtual std::optional<std::string> processorBrand() = 0;

    virtual std::optional<ProcessorTicks> processorTicks() = 0;
    // The memory in use, in bytes: what free(1) calls "used", MemTotal - MemAvailable.
    virtual std::optional<std::uint64_t> memoryInUseBytes() = 0;
    // The real network interfaces of one listing, valid until the next call. Links that are
    // not real interfaces (loopback, bridges, tunnels, virtual machine and container links)
    // are already left out, and so are links without a name.
    virtual std::optional<std::span<const NetworkLink>> networkLinks() = 0;
};

// This machine's counters (procfs, sysfs and rtnetlink).
std::unique_ptr<KernelCounters> makeSystemKernelCounters();

}  // namespace lm
