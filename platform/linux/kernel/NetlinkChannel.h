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
    // none when nothing could be received.
    virtual std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) = 0;
};

using NetlinkChannelFactory = std::function<std::unique_ptr<NetlinkChannel>()>;

// A NETLINK_ROUTE socket; none when it cannot be opened.
std::unique_ptr<NetlinkChannel> openRouteChannel();

// The kernel's announcements of link changes: a link added, removed, renamed, brought up or
// down. Asking never blocks.
class LinkChangeWatch {
  public:
    virtual ~LinkChangeWatch() = default;
    // Whether anything was announced since the previous call (or since the watch was
    // opened); announcements that were lost for lack of room also count.
    virtual bool changed() = 0;
};

using LinkChangeWatchFactory = std::function<std::unique_ptr<LinkChangeWatch>()>;

// A NETLINK_ROUTE socket in the link group; none when it cannot be opened.
std::unique_ptr<LinkChangeWatch> openLinkChangeWatch();

}  // namespace lm
