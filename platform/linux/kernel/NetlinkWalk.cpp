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

// Hands each whole attribute (its type without the flag bits, and its payload) to `onAttribute`
// until that returns false; an attribute whose length runs past the end ends the walk.
template <typename OnAttribute>
void forEachAttribute(std::span<const std::uint8_t> attrs, OnAttribute onAttribute) {
    std::size_t offset = 0;
    while (offset + sizeof(rtattr) <= attrs.size()) {
        const auto length = load<std::uint16_t>(attrs, offset + offsetof(rtattr, rta_len));
        const auto type = load<std::uint16_t>(attrs, offset + offsetof(rtattr, rta_type));
        if (length < sizeof(rtattr) || offset + length > attrs.size())
            return;
        if (!onAttribute(type & NLA_TYPE_MASK,
                         attrs.subspan(offset + sizeof(rtattr), length - sizeof(rtattr))))
            return;
        offset += align4(length);
    }
}

// Received and sent bytes of a statistics block whose first counters are rx/tx packets and
// then rx/tx bytes, 32 or 64 bits wide; false (and nothing read) when the block is too short.
template <typename Stats, typename Counter>
bool readByteCounters(std::span<const std::uint8_t> payload, std::uint64_t& received,
                      std::uint64_t& sent) {
    if (payload.size() < offsetof(Stats, tx_bytes) + sizeof(Counter))
        return false;
    received = load<Counter>(payload, offsetof(Stats, rx_bytes));
    sent = load<Counter>(payload, offsetof(Stats, tx_bytes));
    return true;
}

void readAttributes(std::span<const std::uint8_t> attrs, LinkMessage& link) {
    bool have64 = false;
    forEachAttribute(attrs, [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
        switch (type) {
            case IFLA_IFNAME: {
                const auto* chars = reinterpret_cast<const char*>(payload.data());
                const std::size_t n = strnlen(chars, payload.size());
                // A name is at most IFNAMSIZ - 1 bytes; anything else is not a name.
                link.name = (n > 0 && n < 16) ? std::string_view(chars, n) : std::string_view();
                break;
            }
            case IFLA_STATS64:
                if (readByteCounters<rtnl_link_stats64, std::uint64_t>(payload, link.receivedBytes,
                                                                       link.sentBytes))
                    link.hasStats = have64 = true;
                break;
            case IFLA_STATS:
                if (!have64 && readByteCounters<rtnl_link_stats, std::uint32_t>(
                                   payload, link.receivedBytes, link.sentBytes))
                    link.hasStats = true;
                break;
            default:
                break;
        }
        // The kernel puts the name and the statistics near the front of a link message;
        // the long tail (per-family settings) is of no use here.
        return !(have64 && !link.name.empty());
    });
}

// The statistics of one link come as attributes after an if_stats_msg; only the 64-bit link
// counters are asked for, so they are the one attribute looked for.
void readStatsAttributes(std::span<const std::uint8_t> attrs, LinkStatsMessage& stats) {
    forEachAttribute(attrs, [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
        if (type != IFLA_STATS_LINK_64)
            return true;
        stats.hasStats = readByteCounters<rtnl_link_stats64, std::uint64_t>(
            payload, stats.receivedBytes, stats.sentBytes);
        return false;
    });
}

struct MessageHeader {
    std::uint16_t type;
    std::uint16_t flags;
    std::uint32_t seq;
};

// Hands each whole message of a datagram (its header fields and its body) to `onMessage`
// until that returns false. A length shorter than a header cannot be stepped over and one
// that runs past the end leaves a message cut off: either ends the walk.
template <typename OnMessage>
void forEachMessage(std::span<const std::uint8_t> datagram, OnMessage onMessage) {
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= datagram.size()) {
        const auto length = load<std::uint32_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_len));
        if (length < sizeof(nlmsghdr) || length > datagram.size() - offset)
            return;
        const MessageHeader header{
            load<std::uint16_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_type)),
            load<std::uint16_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_flags)),
            load<std::uint32_t>(datagram, offset + offsetof(nlmsghdr, nlmsg_seq))};
        if (!onMessage(header, datagram.subspan(offset + sizeof(nlmsghdr),
                                                length - sizeof(nlmsghdr))))
            return;
        offset += align4(length);
    }
}

// The messages of one dump datagram: those of type `wanted` and sequence number `seq` go to
// `onMessage` as their body; the end of the dump and errors end the walk.
template <typename OnMessage>
DumpProgress walkDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                      std::uint16_t wanted, OnMessage onMessage) {
    DumpProgress progress = DumpProgress::More;
    forEachMessage(datagram, [&](const MessageHeader& header, std::span<const std::uint8_t> body) {
        if (header.seq != seq)
            return true;
        const bool hasCode = body.size() >= sizeof(std::int32_t);
        if (header.type == NLMSG_DONE) {
            // The end message may carry the error that cut the dump short.
            progress = hasCode && load<std::int32_t>(body, 0) < 0 ? DumpProgress::Error
                                                                   : DumpProgress::Done;
            return false;
        }
        if (header.type == NLMSG_ERROR) {
            // An error code of 0 is an acknowledgement, which ends the exchange cleanly.
            progress = hasCode && load<std::int32_t>(body, 0) == 0 ? DumpProgress::Done
                                                                    : DumpProgress::Error;
            return false;
        }
        if (header.type == wanted)
            onMessage(body);
        return true;
    });
    return progress;
}

}  // namespace

bool holdsLinkAnnouncement(std::span<const std::uint8_t> datagram) {
    bool announced = false;
    forEachMessage(datagram, [&](const MessageHeader& header, std::span<const std::uint8_t>) {
        announced = (header.type == RTM_NEWLINK || header.type == RTM_DELLINK) &&
                    (header.flags & NLM_F_MULTI) == 0;
        return !announced;
    });
    return announced;
}

DumpProgress walkLinkDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                          LinkMessageSink& sink) {
    return walkDump(datagram, seq, RTM_NEWLINK, [&](std::span<const std::uint8_t> body) {
        if (body.size() < sizeof(ifinfomsg))
            return;
        LinkMessage link;
        link.index = load<std::int32_t>(body, offsetof(ifinfomsg, ifi_index));
        link.flags = load<std::uint32_t>(body, offsetof(ifinfomsg, ifi_flags));
        readAttributes(body.subspan(align4(sizeof(ifinfomsg))), link);
        sink.onLink(link);
    });
}

DumpProgress walkStatsDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                           LinkStatsSink& sink) {
    return walkDump(datagram, seq, RTM_NEWSTATS, [&](std::span<const std::uint8_t> body) {
        if (body.size() < sizeof(if_stats_msg))
            return;
        LinkStatsMessage stats;
        stats.index = load<std::int32_t>(body, offsetof(if_stats_msg, ifindex));
        readStatsAttributes(body.subspan(align4(sizeof(if_stats_msg))), stats);
        sink.onStats(stats);
    });
}

}  // namespace lm
