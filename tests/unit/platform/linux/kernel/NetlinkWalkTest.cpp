/*
 * Feeds hand-built netlink datagrams to the dump walkers and checks which messages reach the sink
 * and what progress is returned. NetlinkBuilder appends messages to a byte buffer, the walker
 * steps through it for one sequence number, and a recording sink keeps what it is handed. Done,
 * Error and More tell whether the dump ended, failed or needs another datagram. Damaged buffers
 * show where a walk stops and which messages still count. The last test covers the check for link
 * changes that the kernel announces unasked.
 */
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/kernel/NetlinkWalk.h"
#include "support/NetlinkBuilder.h"

namespace lm {
namespace {

using test::NetlinkBuilder;

struct Seen {
    std::int32_t index;
    std::uint32_t flags;
    std::string name;
    bool hasStats;
    std::uint64_t rx, tx;
    // Compares all fields, so a test can check a whole vector of records at once, order included.
    bool operator==(const Seen&) const = default;
};

struct Recorder final : LinkMessageSink {
    std::vector<Seen> links;
    void onLink(const LinkMessage& m) override {
        // The name is copied into a string of its own, so the record stays good after the walked
        // buffer is gone, whatever m.name points into.
        links.push_back(
            {m.index, m.flags, std::string(m.name), m.hasStats, m.receivedBytes, m.sentBytes});
    }
};

// Sequence 7 stands for the dump being read throughout these tests. Messages built with another
// number play leftovers of a different dump.
DumpProgress walk(const std::vector<std::uint8_t>& bytes, Recorder& r, std::uint32_t seq = 7) {
    return walkLinkDump({bytes.data(), bytes.size()}, seq, r);
}

TEST(NetlinkWalk, ReadsLinkMessagesAndStepsOverOthers) {
    NetlinkBuilder b;
    // Two messages must be stepped over for different reasons: the address message has the right
    // sequence but the wrong type, and stale0 has the right type but sequence 6. The count 1 << 40
    // doesn't fit in 32 bits, so a narrowed counter would show.
    b.link(7, {.index = 1, .flags = IFF_UP, .name = "lo", .stats64 = {{10, 20}}})
        .message(RTM_NEWADDR, 7, std::vector<std::uint8_t>(40, 0xAB))
        .link(7, {.index = 2, .flags = 0, .name = "eth0", .stats64 = {{1ull << 40, 5}}})
        .link(6, {.index = 3, .name = "stale0", .stats64 = {{1, 1}}})
        .done(7);
    Recorder r;
    EXPECT_EQ(walk(b.bytes(), r), DumpProgress::Done);
    const std::vector<Seen> expected = {{1, IFF_UP, "lo", true, 10, 20},
                                        {2, 0, "eth0", true, 1ull << 40, 5}};
    EXPECT_EQ(r.links, expected);
}

TEST(NetlinkWalk, StatisticsAndNames) {
    struct Case {
        const char* what;
        NetlinkBuilder::Link link;
        Seen seen;
    } cases[] = {
        {"64-bit preferred over 32-bit",
         {.index = 4, .name = "a", .stats64 = {{5000000000ull, 6}}, .stats32 = {{1, 2}}},
         {4, 0, "a", true, 5000000000ull, 6}},
        {"64-bit preferred even when 32-bit comes first",
         {.index = 4, .name = "a", .stats64 = {{7, 8}}, .stats32 = {{1, 2}}, .stats32First = true},
         {4, 0, "a", true, 7, 8}},
        {"32-bit where 64-bit is missing",
         {.index = 4, .name = "a", .stats32 = {{4000000000u, 3}}},
         {4, 0, "a", true, 4000000000u, 3}},
        {"no statistics", {.index = 4, .name = "a"}, {4, 0, "a", false, 0, 0}},
        {"no name", {.index = 4, .stats64 = {{1, 2}}}, {4, 0, "", true, 1, 2}},
        {"name too long for an interface",
         {.index = 4, .name = "abcdefghijklmnop", .stats64 = {{1, 2}}},
         {4, 0, "", true, 1, 2}},
    };
    for (const Case& c : cases) {
        NetlinkBuilder b;
        b.link(7, c.link);
        Recorder r;
        // No done message was added, so even a fully read datagram leaves the dump open. The
        // sixteen-letter name in the last case is one too long, since IFNAMSIZ is 16 with the
        // final NUL; the link is still reported, with an empty name and its counters intact.
        EXPECT_EQ(walk(b.bytes(), r), DumpProgress::More) << c.what;
        ASSERT_EQ(r.links.size(), 1u) << c.what;
        EXPECT_EQ(r.links[0], c.seen) << c.what;
    }
}

TEST(NetlinkWalk, EndsOnZeroLengthAndDropsCutOffMessages) {
    const NetlinkBuilder::Link one{.index = 1, .name = "eth0", .stats64 = {{1, 1}}};
    const NetlinkBuilder::Link two{.index = 2, .name = "eth1", .stats64 = {{2, 2}}};

    NetlinkBuilder zero;
    // Sixteen zero bytes make a full header whose length is 0. Stepping on by that length would
    // never advance, so the walk has to end there, and neither eth1 nor the done message is seen.
    zero.link(7, one).raw(std::vector<std::uint8_t>(16, 0)).link(7, two).done(7);
    Recorder r1;
    EXPECT_EQ(walk(zero.bytes(), r1), DumpProgress::More) << "the done message is never reached";
    EXPECT_EQ(r1.links.size(), 1u);

    NetlinkBuilder cut;
    cut.link(7, one).link(7, two);
    // The second header now claims four bytes more than are left. The message is dropped whole
    // instead of being reported with part of its attributes.
    cut.bytes().resize(cut.bytes().size() - 4);
    Recorder r2;
    EXPECT_EQ(walk(cut.bytes(), r2), DumpProgress::More);
    ASSERT_EQ(r2.links.size(), 1u);
    EXPECT_EQ(r2.links[0].name, "eth0");

    NetlinkBuilder shortHeader;
    shortHeader.link(7, one);
    // Ten bytes can't hold a 16-byte nlmsghdr, so the tail must be left alone and not read as a
    // header.
    shortHeader.bytes().resize(shortHeader.bytes().size() + 10, 0);
    Recorder r3;
    EXPECT_EQ(walk(shortHeader.bytes(), r3), DumpProgress::More);
    EXPECT_EQ(r3.links.size(), 1u);

    // An attribute whose length runs past its message ends the attributes, not the walk.
    NetlinkBuilder badAttr;
    badAttr.link(7, one);
    // This is the first byte of the first attribute's length, right after the two fixed headers.
    // On a little-endian machine the length becomes at least 255. It is changed before the second
    // link is appended; that link is still found because the walk moves on by the message length,
    // not by the attributes.
    badAttr.bytes()[sizeof(nlmsghdr) + sizeof(ifinfomsg)] = 0xFF;
    badAttr.link(7, two);
    Recorder r4;
    walk(badAttr.bytes(), r4);
    ASSERT_EQ(r4.links.size(), 2u);
    EXPECT_EQ(r4.links[0].name, "");
    EXPECT_EQ(r4.links[1].name, "eth1");
}

TEST(NetlinkWalk, EndOfDump) {
    struct Case {
        const char* what;
        NetlinkBuilder bytes;
        DumpProgress progress;
    };
    // The sequence number is checked before the content: done or error under sequence 3 leaves
    // dump 7 open. An error message with code 0 is netlink's acknowledgement and ends the dump
    // normally, while a done message carrying a negative code counts as a failure.
    Case cases[] = {
        {"done", NetlinkBuilder().done(7), DumpProgress::Done},
        {"done with an error", NetlinkBuilder().done(7, -4), DumpProgress::Error},
        {"error", NetlinkBuilder().error(7, -16), DumpProgress::Error},
        {"acknowledgement", NetlinkBuilder().error(7, 0), DumpProgress::Done},
        {"done of another dump", NetlinkBuilder().done(3), DumpProgress::More},
        {"error of another dump", NetlinkBuilder().error(3, -16), DumpProgress::More},
        {"nothing", NetlinkBuilder(), DumpProgress::More},
    };
    for (Case& c : cases) {
        Recorder r;
        EXPECT_EQ(walk(c.bytes.bytes(), r), c.progress) << c.what;
    }
}

struct StatsRecorder final : LinkStatsSink {
    std::vector<LinkStatsMessage> seen;
    void onStats(const LinkStatsMessage& m) override { seen.push_back(m); }
};

TEST(NetlinkWalk, ReadsTheCountersOfAStatisticsDump) {
    NetlinkBuilder b;
    b.stats(7, 1, {{10, 20}})
        .link(7, {.index = 9, .name = "eth9", .stats64 = {{1, 1}}})  // not a statistics message
        .stats(7, 2, {{1ull << 40, 5}})
        .stats(6, 3, {{1, 1}})  // of another dump
        .stats(7, 4, std::nullopt)
        .done(7);
    // A statistics message cut off inside its counters.
    NetlinkBuilder cut;
    cut.stats(7, 5, {{1, 1}});
    const std::size_t cutSize = cut.bytes().size() - 8;
    std::vector<std::uint8_t> cutBytes(cut.bytes().begin(), cut.bytes().begin() + cutSize);
    // Its length claims only what is left, so the counters attribute runs past the message.
    const auto length = static_cast<std::uint32_t>(cutSize);
    // The length is the first field of nlmsghdr, so it can be overwritten at the start of the
    // buffer. With the old value the message would reach past the data and test a cut-off message
    // instead of a cut-off attribute.
    std::memcpy(cutBytes.data(), &length, sizeof length);

    StatsRecorder r;
    EXPECT_EQ(walkStatsDump(b.bytes(), 7, r), DumpProgress::Done);
    // Link 4 came without counters and is still reported, with hasStats false and zeros, so a sink
    // can tell missing counters from counters at zero.
    const std::vector<LinkStatsMessage> expected = {
        {1, true, 10, 20}, {2, true, 1ull << 40, 5}, {4, false, 0, 0}};
    EXPECT_EQ(r.seen, expected);

    StatsRecorder r2;
    EXPECT_EQ(walkStatsDump(cutBytes, 7, r2), DumpProgress::More);
    const std::vector<LinkStatsMessage> unread = {{5, false, 0, 0}};
    EXPECT_EQ(r2.seen, unread);

    StatsRecorder r3;
    EXPECT_EQ(walkStatsDump(NetlinkBuilder().error(7, -95).bytes(), 7, r3), DumpProgress::Error);
}

TEST(NetlinkWalk, TellsAnnouncementsOfLinkChangesFromDumpMessages) {
    const NetlinkBuilder::Link eth0{.index = 2, .flags = IFF_UP, .name = "eth0"};
    // Announcements are built with sequence 0 and the dump messages below with 7. Both kinds can
    // carry RTM_NEWLINK, so the message type alone doesn't tell them apart.
    auto announced = [&](std::uint16_t type) {
        return NetlinkBuilder().link(0, eth0, type, false).bytes();
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> datagram;
        bool expected;
    } cases[] = {
        {"a link added or changed", announced(RTM_NEWLINK), true},
        {"a link removed", announced(RTM_DELLINK), true},
        {"a link dump", NetlinkBuilder().link(7, eth0).done(7).bytes(), false},
        {"a statistics dump", NetlinkBuilder().stats(7, 2, {{1, 2}}).done(7).bytes(), false},
        {"an address announced", NetlinkBuilder().message(RTM_NEWADDR, 0, {0, 0, 0, 0}, 0).bytes(),
         false},
        {"behind another message",
         NetlinkBuilder().stats(7, 2, {{1, 2}}).link(0, eth0, RTM_NEWLINK, false).bytes(), true},
        {"nothing", {}, false},
    };
    // The whole datagram is searched, not just its first message: an announcement behind a
    // statistics message still counts. A removed link counts like a changed one, an address
    // doesn't.
    for (const Case& c : cases)
        EXPECT_EQ(holdsLinkAnnouncement(c.datagram), c.expected) << c.what;

    // A message cut off by the end of the data is not read.
    std::vector<std::uint8_t> cut = announced(RTM_NEWLINK);
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(holdsLinkAnnouncement(cut));
}

}  // namespace
}  // namespace lm
