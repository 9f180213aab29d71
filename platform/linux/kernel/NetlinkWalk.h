#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The walk over one datagram of an rtnetlink link dump. It reads only the given bytes, so
// it can be fed anything.
namespace lm {

struct LinkMessage {
    std::int32_t index = 0;
    std::uint32_t flags = 0;
    std::string_view name;  // empty when the message carries no usable name
    bool hasStats = false;
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
};

class LinkMessageSink {
  public:
    virtual void onLink(const LinkMessage& link) = 0;

  protected:
    ~LinkMessageSink() = default;
};

enum class DumpProgress {
    More,   // the dump goes on in the next datagram
    Done,   // the end of the dump was seen
    Error,  // the kernel refused or aborted the dump
};

// Walks the messages of one datagram: link messages of the dump with sequence number `seq`
// go to the sink, other messages and those of other sequence numbers are stepped over. A
// message cut off by the end of the data is not reported, and a zero length ends the walk.
DumpProgress walkLinkDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                          LinkMessageSink& sink);

}  // namespace lm
