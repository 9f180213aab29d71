#pragma once

#include <linux/netlink.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/kernel/NetlinkChannel.h"

namespace lm::testing {

// Stands in for the kernel's side of routing netlink sockets: every request is answered with
// the datagrams `dump` makes for its sequence number.
struct FakeNetlinkKernel {
    using Datagrams = std::vector<std::vector<std::uint8_t>>;
    std::function<Datagrams(std::uint32_t seq)> dump;
    int channelsOpened = 0;
    int requests = 0;
    bool failOpen = false;

    NetlinkChannelFactory factory() {
        return [this]() -> std::unique_ptr<NetlinkChannel> {
            if (failOpen)
                return nullptr;
            ++channelsOpened;
            return std::make_unique<Channel>(*this);
        };
    }

    class Channel final : public NetlinkChannel {
      public:
        explicit Channel(FakeNetlinkKernel& k) : kernel_(k) {}
        bool send(std::span<const std::uint8_t> message) override {
            ++kernel_.requests;
            nlmsghdr h;
            std::memcpy(&h, message.data(), sizeof h);
            for (auto& d : kernel_.dump(h.nlmsg_seq))
                queue_.push_back(std::move(d));
            return true;
        }
        std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override {
            if (queue_.empty())
                return std::nullopt;  // as a receive timeout would
            const std::vector<std::uint8_t> d = std::move(queue_.front());
            queue_.pop_front();
            std::memcpy(buffer.data(), d.data(), std::min(d.size(), buffer.size()));
            return d.size();
        }

      private:
        FakeNetlinkKernel& kernel_;
        std::deque<std::vector<std::uint8_t>> queue_;
    };
};

}  // namespace lm::testing
