#pragma once

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Test cases name only the fields of a Link they set; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace lm::test {

// Builds rtnetlink datagrams byte by byte, the way the kernel lays them out.
class NetlinkBuilder {
  public:
    struct Link {
        std::int32_t index = 1;
        std::uint32_t flags = 0;
        std::optional<std::string> name;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> stats64;  // rx, tx bytes
        std::optional<std::pair<std::uint32_t, std::uint32_t>> stats32;
        bool stats32First = false;
    };

    // A link message of a dump, or with `dumped` false, the kernel's announcement of a change
    // (type RTM_NEWLINK or RTM_DELLINK, no NLM_F_MULTI, no sequence number of ours).
    NetlinkBuilder& link(std::uint32_t seq, const Link& l, std::uint16_t type = RTM_NEWLINK,
                         bool dumped = true) {
        std::vector<std::uint8_t> body(sizeof(ifinfomsg), 0);
        ifinfomsg info{};
        info.ifi_family = AF_UNSPEC;
        info.ifi_index = l.index;
        info.ifi_flags = l.flags;
        std::memcpy(body.data(), &info, sizeof info);
        auto addStats32 = [&] {
            if (!l.stats32)
                return;
            rtnl_link_stats s{};
            s.rx_bytes = l.stats32->first;
            s.tx_bytes = l.stats32->second;
            attribute(body, IFLA_STATS, &s, sizeof s);
        };
        if (l.name)
            attribute(body, IFLA_IFNAME, l.name->c_str(), l.name->size() + 1);
        if (l.stats32First)
            addStats32();
        if (l.stats64) {
            rtnl_link_stats64 s{};
            s.rx_bytes = l.stats64->first;
            s.tx_bytes = l.stats64->second;
            attribute(body, IFLA_STATS64, &s, sizeof s);
        }
        if (!l.stats32First)
            addStats32();
        return message(type, seq, body, dumped ? NLM_F_MULTI : 0);
    }

    // One link's message of a statistics dump; without counters it carries no attribute.
    NetlinkBuilder& stats(std::uint32_t seq, std::int32_t index,
                          std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes) {
        std::vector<std::uint8_t> body(sizeof(if_stats_msg), 0);
        if_stats_msg info{};
        info.family = AF_UNSPEC;
        info.ifindex = index;
        info.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
        std::memcpy(body.data(), &info, sizeof info);
        if (bytes) {
            rtnl_link_stats64 s{};
            s.rx_bytes = bytes->first;
            s.tx_bytes = bytes->second;
            attribute(body, IFLA_STATS_LINK_64, &s, sizeof s);
        }
        return message(RTM_NEWSTATS, seq, body);
    }

    NetlinkBuilder& done(std::uint32_t seq, std::int32_t error = 0) {
        return message(NLMSG_DONE, seq, bytesOf(error));
    }

    NetlinkBuilder& error(std::uint32_t seq, std::int32_t error) {
        std::vector<std::uint8_t> body(sizeof(nlmsgerr), 0);
        nlmsgerr e{};
        e.error = error;
        std::memcpy(body.data(), &e, sizeof e);
        return message(NLMSG_ERROR, seq, body);
    }

    // Any message; its length field covers header and body, then padding to 4 bytes follows.
    NetlinkBuilder& message(std::uint16_t type, std::uint32_t seq,
                            const std::vector<std::uint8_t>& body,
                            std::uint16_t flags = NLM_F_MULTI) {
        nlmsghdr h{};
        h.nlmsg_len = static_cast<std::uint32_t>(sizeof h + body.size());
        h.nlmsg_type = type;
        h.nlmsg_flags = flags;
        h.nlmsg_seq = seq;
        append(&h, sizeof h);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        pad();
        return *this;
    }

    // Raw bytes, for lengths the kernel would never write.
    NetlinkBuilder& raw(const std::vector<std::uint8_t>& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }

    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    template <typename T>
    static std::vector<std::uint8_t> bytesOf(const T& v) {
        std::vector<std::uint8_t> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    }
    static void attribute(std::vector<std::uint8_t>& body, std::uint16_t type, const void* data,
                          std::size_t size) {
        rtattr a{};
        a.rta_len = static_cast<std::uint16_t>(sizeof a + size);
        a.rta_type = type;
        const auto* ap = reinterpret_cast<const std::uint8_t*>(&a);
        body.insert(body.end(), ap, ap + sizeof a);
        const auto* dp = static_cast<const std::uint8_t*>(data);
        body.insert(body.end(), dp, dp + size);
        body.resize((body.size() + 3) & ~std::size_t{3}, 0);
    }
    void append(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void pad() { bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}, 0); }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace lm::test
