#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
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
        NetworkLink nameHolder;
        bool isVirtual = false;
        bool seen = false;
    };
    bool lookUp(std::string_view name) const;

    std::string sysRoot_;
    std::unordered_map<std::int32_t, Entry> entries_;
};

// The kernel's link list over rtnetlink, on a socket that stays open, received into a buffer
// that is reused and only ever grows. Names, up flags and the virtual-link judgement come
// from an RTM_GETLINK dump, which is long (hundreds of bytes of settings per link); it is
// repeated only when the kernel announces a change of its links or the set of link indexes
// differs. In between, each read takes the byte counters alone from an RTM_GETSTATS dump.
// The announcements arrive on the same socket, queued ahead of the next dump's reply, so
// hearing them costs no call of its own.
class LinkListing {
  public:
    explicit LinkListing(std::string sysRoot, NetlinkChannelFactory openChannel = openRouteChannel);

    std::optional<std::span<const NetworkLink>> read();

    std::size_t bufferSize() const { return buffer_.size(); }

  private:
    // Refused: the kernel answered with an error. Stale: the counters belong to another set
    // of links than the last listing. Announced: a change of the links came before the
    // counters did.
    enum class Outcome { Complete, Truncated, Failed, Refused, Stale, Announced };
    Outcome listLinks();
    Outcome readCounters();
    template <typename Walk>
    Outcome dump(std::span<const std::uint8_t> request, Walk walk, bool listing);

    NetlinkChannelFactory openChannel_;
    std::unique_ptr<NetlinkChannel> channel_;
    // links_ and slotOf_ hold a complete listing whose counters can be brought up to date.
    bool listed_ = false;
    // A change was announced while the links were being listed: the next read lists again.
    bool relistNext_ = false;
    // The kernel refused a statistics dump: every read lists the links.
    bool statsRefused_ = false;
    std::uint32_t seq_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<NetworkLink> links_;
    // Every link of the last listing, by index: its place in links_, or -1 when left out.
    std::unordered_map<std::int32_t, std::int32_t> slotOf_;
    VirtualLinkCache virtualLinks_;
};

}  // namespace lm
