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
    RouteSocket(UniqueFd fd, bool hearsLinkChanges)
        : fd_(std::move(fd)), hearsLinkChanges_(hearsLinkChanges) {}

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
        if (n < 0 && errno == ENOBUFS)
            return 0;
        if (n <= 0)
            return std::nullopt;
        return static_cast<std::size_t>(n);
    }

    bool hearsLinkChanges() const override { return hearsLinkChanges_; }

  private:
    UniqueFd fd_;
    bool hearsLinkChanges_;
};

// The socket's queue holds the replies of one dump datagram at a time and announcements of
// link changes that come while nobody reads (sampling may be stopped for hours). A few
// dozen of them fit; a pile beyond that is dropped by the kernel, and the drop is reported
// as one, which counts as a change too.
constexpr int kQueueBytes = 32768;

}  // namespace

std::unique_ptr<NetlinkChannel> openRouteChannel() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return nullptr;
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kQueueBytes, sizeof kQueueBytes);
    // Joined before the first request: no change after the first listing goes unheard.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    const bool hears =
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    return std::make_unique<RouteSocket>(std::move(fd), hears);
}

}  // namespace lm
