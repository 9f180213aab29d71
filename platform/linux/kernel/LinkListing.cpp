#include "platform/linux/kernel/LinkListing.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/linux/kernel/NetlinkWalk.h"

namespace lm {
namespace {

// Room for the whole list of an ordinary machine in one datagram.
constexpr std::size_t kInitialBufferSize = 32768;
// A dump that did not fit is repeated with the larger buffer, and counters of a changed set
// of links are followed by a listing; this many dumps at most.
constexpr int kAttempts = 4;

std::optional<std::string> resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// A dump request: the netlink header and the family's header, all zero but for what the
// caller sets in `body`.
template <typename Body>
struct DumpRequest {
    nlmsghdr header{};
    Body body{};

    DumpRequest(std::uint16_t type, std::uint32_t seq) {
        header.nlmsg_len = sizeof *this;
        header.nlmsg_type = type;
        header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        header.nlmsg_seq = seq;
    }
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(this), sizeof *this};
    }
};

}  // namespace

VirtualLinkCache::VirtualLinkCache(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

bool VirtualLinkCache::lookUp(std::string_view name) const {
    const auto link = resolvedPath(sysRoot_ + "/class/net/" + std::string(name));
    const auto virtualDevices = resolvedPath(sysRoot_ + "/devices/virtual");
    // Without a sysfs entry the link cannot be judged; the name rules still apply to it.
    if (!link || !virtualDevices)
        return false;
    return link->starts_with(*virtualDevices + "/");
}

bool VirtualLinkCache::isVirtual(std::int32_t index, std::string_view name) {
    auto [it, added] = entries_.try_emplace(index);
    Entry& entry = it->second;
    entry.seen = true;
    if (!added && entry.nameHolder.name() == name)
        return entry.isVirtual;
    // A new index, or the index now carries another name (a renamed or replaced link).
    const std::size_t n = std::min(name.size(), NetworkLink::kNameCapacity);
    std::memcpy(entry.nameHolder.nameBytes, name.data(), n);
    entry.nameHolder.nameLength = static_cast<std::uint8_t>(n);
    entry.isVirtual = lookUp(name);
    return entry.isVirtual;
}

void VirtualLinkCache::endListing() {
    std::erase_if(entries_, [](const auto& e) { return !e.second.seen; });
    for (auto& e : entries_)
        e.second.seen = false;
}

LinkListing::LinkListing(std::string sysRoot, NetlinkChannelFactory openChannel)
    : openChannel_(std::move(openChannel)),
      buffer_(kInitialBufferSize),
      virtualLinks_(std::move(sysRoot)) {}

// Announcements queued before the request come first. While counters are read, one ends
// the dump at once: the links are listed instead. While the links are listed, the listing
// may or may not show the change, so the next read lists them again.
template <typename Walk>
LinkListing::Outcome LinkListing::dump(std::span<const std::uint8_t> request, Walk walk,
                                       bool listing) {
    if (!channel_->send(request))
        return Outcome::Failed;
    for (;;) {
        const auto size = channel_->receive(buffer_);
        if (!size)
            return Outcome::Failed;
        if (*size > buffer_.size()) {
            buffer_.assign(*size, 0);
            return Outcome::Truncated;
        }
        const std::span<const std::uint8_t> datagram(buffer_.data(), *size);
        // Zero: announcements were dropped for lack of room, which says as much.
        if (*size == 0 || holdsLinkAnnouncement(datagram)) {
            if (!listing)
                return Outcome::Announced;
            relistNext_ = true;
            continue;
        }
        switch (walk(datagram)) {
            case DumpProgress::Done:
                return Outcome::Complete;
            case DumpProgress::Error:
                return Outcome::Refused;
            case DumpProgress::More:
                break;
        }
    }
}

LinkListing::Outcome LinkListing::listLinks() {
    DumpRequest<ifinfomsg> request(RTM_GETLINK, ++seq_);
    request.body.ifi_family = AF_UNSPEC;

    struct Collector final : LinkMessageSink {
        LinkListing& owner;
        explicit Collector(LinkListing& o) : owner(o) {}
        void onLink(const LinkMessage& m) override {
            if (m.name.empty() || owner.virtualLinks_.isVirtual(m.index, m.name)) {
                owner.slotOf_[m.index] = -1;
                return;
            }
            owner.slotOf_[m.index] = static_cast<std::int32_t>(owner.links_.size());
            NetworkLink link;
            std::memcpy(link.nameBytes, m.name.data(), m.name.size());
            link.nameLength = static_cast<std::uint8_t>(m.name.size());
            link.up = (m.flags & IFF_UP) != 0;
            link.receivedBytes = m.receivedBytes;
            link.sentBytes = m.sentBytes;
            owner.links_.push_back(link);
        }
    } collector(*this);

    listed_ = false;
    links_.clear();
    slotOf_.clear();
    const Outcome outcome = dump(
        request.bytes(),
        [&](std::span<const std::uint8_t> datagram) {
            return walkLinkDump(datagram, seq_, collector);
        },
        true);
    if (outcome == Outcome::Complete) {
        virtualLinks_.endListing();
        listed_ = true;
    }
    return outcome;
}

LinkListing::Outcome LinkListing::readCounters() {
    DumpRequest<if_stats_msg> request(RTM_GETSTATS, ++seq_);
    request.body.family = AF_UNSPEC;
    request.body.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);

    struct Updater final : LinkStatsSink {
        LinkListing& owner;
        std::size_t count = 0;
        bool unknownLink = false;
        explicit Updater(LinkListing& o) : owner(o) {}
        void onStats(const LinkStatsMessage& m) override {
            ++count;
            const auto it = owner.slotOf_.find(m.index);
            if (it == owner.slotOf_.end()) {
                unknownLink = true;
                return;
            }
            if (it->second < 0)
                return;
            NetworkLink& link = owner.links_[static_cast<std::size_t>(it->second)];
            link.receivedBytes = m.receivedBytes;
            link.sentBytes = m.sentBytes;
        }
    } updater(*this);

    const Outcome outcome = dump(
        request.bytes(),
        [&](std::span<const std::uint8_t> datagram) {
            return walkStatsDump(datagram, seq_, updater);
        },
        false);
    if (outcome != Outcome::Complete)
        return outcome;
    // A link that came or went without an announcement still shows in the set of indexes.
    if (updater.unknownLink || updater.count != slotOf_.size())
        return Outcome::Stale;
    return Outcome::Complete;
}

std::optional<std::span<const NetworkLink>> LinkListing::read() {
    bool relist = !listed_ || relistNext_ || statsRefused_;
    relistNext_ = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!channel_) {
            channel_ = openChannel_ ? openChannel_() : nullptr;
            if (!channel_)
                return std::nullopt;
        }
        // Without announcements a rename or an up/down is only seen in a full listing.
        if (!channel_->hearsLinkChanges())
            relist = true;
        Outcome outcome = relist ? listLinks() : readCounters();
        if (outcome == Outcome::Complete)
            return std::span<const NetworkLink>(links_);
        if (outcome == Outcome::Stale) {
            relist = true;
            continue;
        }
        // What is left of an unfinished dump would mix into the next one, and the kernel
        // refuses a new dump while one is running: a fresh socket starts clean. After an
        // announcement it also drops the ones queued behind it, and it joins the link group
        // before it lists, so no change after the listing goes unheard.
        channel_.reset();
        if (outcome == Outcome::Announced) {
            relist = true;
        } else if (outcome == Outcome::Refused && !relist) {
            // A kernel without statistics dumps refuses them: list the links instead.
            statsRefused_ = true;
            relist = true;
        } else if (outcome != Outcome::Truncated) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace lm
