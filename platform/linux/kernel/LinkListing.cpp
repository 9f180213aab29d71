#include "platform/linux/kernel/LinkListing.h"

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
// A dump that did not fit is repeated with the larger buffer; this often at most.
constexpr int kAttempts = 3;

std::optional<std::string> resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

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
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.index == index; });
    if (it == entries_.end()) {
        entries_.push_back({});
        it = entries_.end() - 1;
        it->index = index;
    } else if (it->nameHolder.name() == name) {
        it->seen = true;
        return it->isVirtual;
    }
    // A new index, or the index now carries another name (a renamed or replaced link).
    const std::size_t n = std::min(name.size(), NetworkLink::kNameCapacity);
    std::memcpy(it->nameHolder.nameBytes, name.data(), n);
    it->nameHolder.nameLength = static_cast<std::uint8_t>(n);
    it->isVirtual = lookUp(name);
    it->seen = true;
    return it->isVirtual;
}

void VirtualLinkCache::endListing() {
    std::erase_if(entries_, [](const Entry& e) { return !e.seen; });
    for (Entry& e : entries_)
        e.seen = false;
}

LinkListing::LinkListing(std::string sysRoot, NetlinkChannelFactory openChannel)
    : openChannel_(std::move(openChannel)),
      buffer_(kInitialBufferSize),
      virtualLinks_(std::move(sysRoot)) {}

LinkListing::Outcome LinkListing::dumpOnce() {
    struct Request {
        nlmsghdr header;
        ifinfomsg link;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++seq_;
    request.link.ifi_family = AF_UNSPEC;
    if (!channel_->send({reinterpret_cast<const std::uint8_t*>(&request), sizeof request}))
        return Outcome::Failed;

    struct Collector final : LinkMessageSink {
        LinkListing& owner;
        explicit Collector(LinkListing& o) : owner(o) {}
        void onLink(const LinkMessage& m) override {
            if (m.name.empty() || owner.virtualLinks_.isVirtual(m.index, m.name))
                return;
            NetworkLink link;
            std::memcpy(link.nameBytes, m.name.data(), m.name.size());
            link.nameLength = static_cast<std::uint8_t>(m.name.size());
            link.up = (m.flags & IFF_UP) != 0;
            link.receivedBytes = m.receivedBytes;
            link.sentBytes = m.sentBytes;
            owner.links_.push_back(link);
        }
    } collector(*this);

    links_.clear();
    for (;;) {
        const auto size = channel_->receive(buffer_);
        if (!size)
            return Outcome::Failed;
        if (*size > buffer_.size()) {
            buffer_.assign(*size, 0);
            return Outcome::Truncated;
        }
        switch (walkLinkDump({buffer_.data(), *size}, seq_, collector)) {
            case DumpProgress::Done:
                return Outcome::Complete;
            case DumpProgress::Error:
                return Outcome::Failed;
            case DumpProgress::More:
                break;
        }
    }
}

std::optional<std::span<const NetworkLink>> LinkListing::read() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!channel_) {
            channel_ = openChannel_ ? openChannel_() : nullptr;
            if (!channel_)
                return std::nullopt;
        }
        const Outcome outcome = dumpOnce();
        if (outcome == Outcome::Complete) {
            virtualLinks_.endListing();
            return std::span<const NetworkLink>(links_);
        }
        // What is left of an unfinished dump would mix into the next one, and the kernel
        // refuses a new dump while one is running: a fresh socket starts clean.
        channel_.reset();
        if (outcome == Outcome::Failed)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace lm
