#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace lm {

// A datagram conversation with the kernel's routing netlink family.
class NetlinkChannel {
  public:
    virtual ~NetlinkChannel() = default;
    virtual bool send(std::span<const std::uint8_t> message) = 0;
    // Receives the next datagram into `buffer` and returns its full size, which is larger
    // than the buffer when the datagram did not fit (the part that did not fit is lost);
    // zero when the kernel dropped datagrams for lack of room in the socket's queue; none
    // when nothing could be received.
    virtual std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) = 0;
    // Whether the kernel's announcements of link changes (a link added, removed, renamed,
    // brought up or down) arrive on this channel too, between the replies to its requests.
    virtual bool hearsLinkChanges() const = 0;
};

using NetlinkChannelFactory = std::function<std::unique_ptr<NetlinkChannel>()>;

// A NETLINK_ROUTE socket in the link group, so that it hears link changes (where the kernel
// lets it join); none when it cannot be opened.
std::unique_ptr<NetlinkChannel> openRouteChannel();

}  // namespace lm
