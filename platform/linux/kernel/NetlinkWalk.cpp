#include "platform/linux/kernel/NetlinkWalk.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstddef>
#include <cstring>

namespace lm {
namespace {

constexpr std::size_t align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Netlink fields are only 4-byte aligned in the buffer, so every read goes through memcpy.
template <typename T>
T load(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void readAttributes(std::span<const std::uint8_t> attrs, LinkMessage& link) {
    bool have64 = false;
    std::size_t offset = 0;
    while (offset + sizeof(rtattr) <= attrs.size()) {
        const auto length = load<std::uint16_t>(attrs, offset + offsetof(rtattr, rta_len));
        const auto type = load<std::uint16_t>(attrs, offset + offsetof(rtattr, rta_type));
        if (length < sizeof(rtattr) || offset + length > attrs.size())
            return;
        const auto payload = attrs.subspan(offset + sizeof(rtattr), length - sizeof(rtattr));
        switch (type & NLA_TYPE_MASK) {
            case IFLA_IFNAME: {
                const auto* chars = reinterpret_cast<const char*>(payload.data());
                const std::size_t n = strnlen(chars, payload.size());
                // A name is at most IFNAMSIZ - 1 bytes; anything else is not a name.
                link.name = (n > 0 && n < 16) ? std::string_view(chars, n) : std::string_view();
                break;
            }
            case IFLA_STATS64:
                if (payload.size() >= offsetof(rtnl_link_stats64, tx_bytes) + sizeof(__u64)) {
                    link.receivedBytes =
                        load<std::uint64_t>(payload, offsetof(rtnl_link_stats64, rx_bytes));
                    link.sentBytes =
                        load<std::uint64_t>(payload, offsetof(rtnl_link_stats64, tx_bytes));
                    link.hasStats = true;
                    have64 = true;
                }
                break;
            case IFLA_STATS:
                if (!have64 &&
                    payload.size() >= offsetof(rtnl_link_stats, tx_bytes) + sizeof(__u32)) {
                    link.receivedBytes =
                        load<std::uint32_t>(payload, offsetof(rtnl_link_stats, rx_bytes));
                    link.sentBytes =
                        load<std::uint32_t>(payload, offsetof(rtnl_link_stats, tx_bytes));
                    link.hasStats = true;
                }
                break;
            default:
                break;
        }
        // The kernel puts the name and the statistics near the front of a link message;
        // the long tail (per-family settings) is of no use here.
        if (have64 && !link.name.empty())
            return;
        offset += align4(length);
    }
}

}  // namespace

DumpProgress walkLinkDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                          LinkMessageSink& sink) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= datagram.size()) {
        const auto length = load<std::uint32_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_len));
        const auto type = load<std::uint16_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_type));
        const auto msgSeq = load<std::uint32_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_seq));
        // A length shorter than a header cannot be stepped over: the rest is unusable.
        if (length < sizeof(nlmsghdr))
            break;
        if (length > datagram.size() - offset)
            break;
        const auto message = datagram.subspan(offset, length);
        const auto body = message.subspan(sizeof(nlmsghdr));
        if (msgSeq == seq) {
            if (type == NLMSG_DONE) {
                // The end message may carry the error that cut the dump short.
                if (body.size() >= sizeof(std::int32_t) && load<std::int32_t>(body, 0) < 0)
                    return DumpProgress::Error;
                return DumpProgress::Done;
            }
            if (type == NLMSG_ERROR) {
                // An error code of 0 is an acknowledgement, which ends the exchange cleanly.
                if (body.size() >= sizeof(std::int32_t) && load<std::int32_t>(body, 0) == 0)
                    return DumpProgress::Done;
                return DumpProgress::Error;
            }
            if (type == RTM_NEWLINK && body.size() >= sizeof(ifinfomsg)) {
                LinkMessage link;
                link.index = load<std::int32_t>(body, offsetof(ifinfomsg, ifi_index));
                link.flags = load<std::uint32_t>(body, offsetof(ifinfomsg, ifi_flags));
                readAttributes(body.subspan(align4(sizeof(ifinfomsg))), link);
                sink.onLink(link);
            }
        }
        offset += align4(length);
    }
    return DumpProgress::More;
}

}  // namespace lm
