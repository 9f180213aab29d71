#include "platform/linux/kernel/NetlinkChannel.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "platform/linux/UniqueFd.h"

namespace lm {
namespace {

// A dump that stalls must not hang the caller.
constexpr time_t kReceiveTimeoutSeconds = 1;

class RouteSocket final : public NetlinkChannel {
  public:
    explicit RouteSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    bool send(std::span<const std::uint8_t> message) override {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ssize_t n;
        do {
            n = ::sendto(fd_.get(), message.data(), message.size(), 0,
                         reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(message.size());
    }

    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override {
        ssize_t n;
        do {
            // MSG_TRUNC makes the kernel report the datagram's full size even when it did
            // not fit.
            n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return std::nullopt;
        return static_cast<std::size_t>(n);
    }

  private:
    UniqueFd fd_;
};

// Only the fact that something was announced matters, never what: the announcements are
// received into a small buffer and cut off, and the socket's queue is kept small so that a
// pile of them while nobody asks costs little and ends in an overflow, which counts as a
// change too.
class LinkGroupSocket final : public LinkChangeWatch {
  public:
    explicit LinkGroupSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    bool changed() override {
        bool any = false;
        for (;;) {
            std::uint8_t scrap[64];
            const ssize_t n = ::recv(fd_.get(), scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC);
            if (n >= 0 || errno == ENOBUFS) {
                any = true;
                continue;
            }
            if (errno == EINTR)
                continue;
            // Nothing more queued; any other failure cannot say that nothing changed.
            return any || errno != EAGAIN;
        }
    }

  private:
    UniqueFd fd_;
};

// The smallest receive queue the kernel grants is still a few announcements long.
constexpr int kWatchQueueBytes = 4096;

}  // namespace

std::unique_ptr<LinkChangeWatch> openLinkChangeWatch() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (!fd)
        return nullptr;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kWatchQueueBytes, sizeof kWatchQueueBytes);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return nullptr;
    return std::make_unique<LinkGroupSocket>(std::move(fd));
}

std::unique_ptr<NetlinkChannel> openRouteChannel() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return nullptr;
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return std::make_unique<RouteSocket>(std::move(fd));
}

}  // namespace lm
