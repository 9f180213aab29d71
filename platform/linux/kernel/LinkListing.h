#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/KernelCounters.h"
#include "platform/linux/kernel/NetlinkChannel.h"

namespace lm {

// Tells whether a named link is a real network device or one the kernel made up (loopback,
// bridge, tunnel, veth, ...): sysfs puts the latter under devices/virtual. Each link is
// looked up once; the answer is kept for as long as the same index carries the same name.
class VirtualLinkCache {
  public:
    explicit VirtualLinkCache(std::string sysRoot);

    bool isVirtual(std::int32_t index, std::string_view name);
    // Forgets the links not asked about since the previous call.
    void endListing();

  private:
    struct Entry {
        std::int32_t index = 0;
        NetworkLink nameHolder;
        bool isVirtual = false;
        bool seen = false;
    };
    bool lookUp(std::string_view name) const;

    std::string sysRoot_;
    std::vector<Entry> entries_;
};

// The kernel's link list over rtnetlink: one RTM_GETLINK dump per read on a socket that stays
// open, received into a buffer that is reused and only ever grows.
class LinkListing {
  public:
    explicit LinkListing(std::string sysRoot, NetlinkChannelFactory openChannel = openRouteChannel);

    std::optional<std::span<const NetworkLink>> read();

    std::size_t bufferSize() const { return buffer_.size(); }

  private:
    enum class Outcome { Complete, Truncated, Failed };
    Outcome dumpOnce();

    NetlinkChannelFactory openChannel_;
    std::unique_ptr<NetlinkChannel> channel_;
    std::uint32_t seq_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<NetworkLink> links_;
    VirtualLinkCache virtualLinks_;
};

}  // namespace lm
