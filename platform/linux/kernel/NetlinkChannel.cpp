#include "platform/linux/kernel/NetlinkChannel.h"

#include <linux/netlink.h>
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

}  // namespace

std::unique_ptr<NetlinkChannel> openRouteChannel() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return nullptr;
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return std::make_unique<RouteSocket>(std::move(fd));
}

}  // namespace lm
