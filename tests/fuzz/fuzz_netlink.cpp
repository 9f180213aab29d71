// Feeds arbitrary bytes to the rtnetlink walks (link and statistics dumps, announcements) as
// one datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/kernel/NetlinkWalk.h"

namespace {
struct Checker final : lm::LinkMessageSink, lm::LinkStatsSink {
    std::uint64_t sum = 0;
    void onLink(const lm::LinkMessage& m) override {
        // Touch every byte of the name so the sanitizer sees any read past the datagram.
        for (char c : m.name)
            sum += static_cast<unsigned char>(c);
        if (m.name.size() >= 16)
            __builtin_trap();
        sum += m.receivedBytes + m.sentBytes;
    }
    void onStats(const lm::LinkStatsMessage& m) override {
        if (!m.hasStats && (m.receivedBytes != 0 || m.sentBytes != 0))
            __builtin_trap();
        sum += m.receivedBytes + m.sentBytes + static_cast<std::uint32_t>(m.index);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    // The first four bytes choose the sequence number the walk expects.
    std::uint32_t seq;
    std::memcpy(&seq, data, sizeof seq);
    // An exact-size copy, so reading one byte too far is caught.
    const std::vector<std::uint8_t> datagram(data + 4, data + size);
    Checker checker;
    lm::walkLinkDump(datagram, seq, checker);
    lm::walkStatsDump(datagram, seq, checker);
    checker.sum += lm::holdsLinkAnnouncement(datagram);
    return 0;
}
