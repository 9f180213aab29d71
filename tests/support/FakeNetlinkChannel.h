#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/kernel/NetlinkChannel.h"
#include "support/NetlinkBuilder.h"

namespace lm::test {

// Stands in for the kernel's side of routing netlink sockets. Requests are answered from
// `links` in one datagram each (a link dump or a statistics dump), or, when set, with the
// datagrams `dump` makes for the request's type and sequence number. announce() queues an
// announcement of a link change on every open channel, behind what is queued there already.
struct FakeNetlinkKernel {
    using Datagrams = std::vector<std::vector<std::uint8_t>>;
    std::vector<NetlinkBuilder::Link> links;
    std::function<Datagrams(std::uint16_t type, std::uint32_t seq)> dump;
    int channelsOpened = 0;
    int requests = 0;
    int linkDumps = 0;
    int statsDumps = 0;
    bool failOpen = false;
    // Runs as a request arrives, before its answer is queued.
    std::function<void(std::uint16_t type)> onRequest;
    // Answers statistics dumps with "not supported", as kernels before 4.7 do.
    bool refuseStats = false;
    // Channels opened from now on hear no announcements, as where joining the link group fails.
    bool deaf = false;

    NetlinkChannelFactory factory() {
        return [this]() -> std::unique_ptr<NetlinkChannel> {
            if (failOpen)
                return nullptr;
            ++channelsOpened;
            return std::make_unique<Channel>(*this);
        };
    }

    // Queues the announcement of a link change (or, with `dropped`, the report that
    // announcements were dropped for lack of room) on every open channel that hears them.
    void announce(bool dropped = false) {
        std::vector<std::uint8_t> datagram;
        if (!dropped)
            datagram =
                NetlinkBuilder().link(0, {.index = 1, .name = "any"}, RTM_NEWLINK, false).bytes();
        for (Channel* c : open)
            if (c->hearsLinkChanges())
                c->queue.push_back(datagram);
    }

    Datagrams answer(std::uint16_t type, std::uint32_t seq) const {
        if (dump)
            return dump(type, seq);
        NetlinkBuilder b;
        if (type == RTM_GETSTATS && refuseStats)
            return {b.error(seq, -EOPNOTSUPP).bytes()};
        for (const NetlinkBuilder::Link& l : links) {
            if (type == RTM_GETLINK)
                b.link(seq, l);
            else if (l.stats64)
                b.stats(seq, l.index, l.stats64);
            else if (l.stats32)
                b.stats(seq, l.index, l.stats32);
            else
                b.stats(seq, l.index, std::nullopt);
        }
        b.done(seq);
        return {b.bytes()};
    }

    class Channel final : public NetlinkChannel {
      public:
        explicit Channel(FakeNetlinkKernel& k) : kernel_(k), hears_(!k.deaf) {
            kernel_.open.push_back(this);
        }
        ~Channel() override { std::erase(kernel_.open, this); }
        bool send(std::span<const std::uint8_t> message) override {
            ++kernel_.requests;
            nlmsghdr h;
            std::memcpy(&h, message.data(), sizeof h);
            if (h.nlmsg_type == RTM_GETLINK)
                ++kernel_.linkDumps;
            if (h.nlmsg_type == RTM_GETSTATS)
                ++kernel_.statsDumps;
            if (kernel_.onRequest)
                kernel_.onRequest(h.nlmsg_type);
            for (auto& d : kernel_.answer(h.nlmsg_type, h.nlmsg_seq))
                queue.push_back(std::move(d));
            return true;
        }
        std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override {
            if (queue.empty())
                return std::nullopt;  // as a receive timeout would
            const std::vector<std::uint8_t> d = std::move(queue.front());
            queue.pop_front();
            if (!d.empty())  // a report of dropped datagrams is empty
                std::memcpy(buffer.data(), d.data(), std::min(d.size(), buffer.size()));
            return d.size();
        }
        bool hearsLinkChanges() const override { return hears_; }

        std::deque<std::vector<std::uint8_t>> queue;

      private:
        FakeNetlinkKernel& kernel_;
        bool hears_;
    };
    std::vector<Channel*> open;
};

}  // namespace lm::test
