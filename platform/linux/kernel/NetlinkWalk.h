#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The walks over one datagram of an rtnetlink link dump or statistics dump. They read only
// the given bytes, so they can be fed anything.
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

// One link's byte counters from a statistics dump (RTM_NEWSTATS with the 64-bit link
// counters); a message without them is reported with hasStats false.
struct LinkStatsMessage {
    std::int32_t index = 0;
    bool hasStats = false;
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    bool operator==(const LinkStatsMessage&) const = default;
};

class LinkStatsSink {
  public:
    virtual void onStats(const LinkStatsMessage& stats) = 0;

  protected:
    ~LinkStatsSink() = default;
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

// The same walk over a statistics dump: its RTM_NEWSTATS messages go to the sink.
DumpProgress walkStatsDump(std::span<const std::uint8_t> datagram, std::uint32_t seq,
                           LinkStatsSink& sink);

// Whether a datagram holds an announcement of a link change: an RTM_NEWLINK or RTM_DELLINK
// message that is not part of a dump (dump messages carry NLM_F_MULTI, announcements never).
bool holdsLinkAnnouncement(std::span<const std::uint8_t> datagram);

}  // namespace lm
