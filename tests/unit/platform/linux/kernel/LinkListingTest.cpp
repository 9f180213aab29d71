/*
 * Checks how LinkListing reads network links and their counters, with a fake kernel answering its
 * netlink requests and a temporary sysfs tree telling devices from virtual links. The first read
 * asks for a full link dump; later reads ask just for statistics as long as no change is announced
 * and the set of links stays the same. An announcement or a different set brings a new link dump,
 * and a failed or cut-off dump costs the socket. The fake counts dumps and opened channels, which
 * shows the path a read took. VirtualLinkCache, which remembers the sysfs answers, is tested on
 * its own at the end.
 */
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/kernel/LinkListing.h"
#include "support/FakeNetlinkChannel.h"
#include "support/NetlinkBuilder.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNetlinkKernel;
using test::NetlinkBuilder;
using test::TempDir;

// An owning copy of a link, with equality for whole-list comparisons and a stream operator that
// lets gtest print a mismatch readably, such as "eth0 up 100/200".
struct Listed {
    std::string name;
    bool up;
    std::uint64_t rx, tx;
    bool operator==(const Listed&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Listed& l) {
        return os << l.name << (l.up ? " up " : " down ") << l.rx << "/" << l.tx;
    }
};

// Copies the links out, since read() returns only a view. A failed listing comes back as an empty
// vector, so tests about failure check the result of read() itself.
std::vector<Listed> names(std::optional<std::span<const NetworkLink>> links) {
    std::vector<Listed> out;
    if (links) {
        for (const NetworkLink& l : *links)
            out.push_back({std::string(l.name()), l.up, l.receivedBytes, l.sentBytes});
    }
    return out;
}

// A sysfs tree where eth0 and wlan0 are devices and lo and docker0 are made up by the kernel.
void makeSysfs(const TempDir& sys) {
    sys.makeDirectory("devices/pci0000:00/0000:00:03.0/net/eth0");
    sys.makeDirectory("devices/pci0000:00/0000:00:14.0/net/wlan0");
    sys.makeDirectory("devices/virtual/net/lo");
    sys.makeDirectory("devices/virtual/net/docker0");
    // Where the link leads decides: a target under devices/virtual marks a virtual link, which the
    // listing leaves out.
    sys.link("class/net/eth0", "../../devices/pci0000:00/0000:00:03.0/net/eth0");
    sys.link("class/net/wlan0", "../../devices/pci0000:00/0000:00:14.0/net/wlan0");
    sys.link("class/net/lo", "../../devices/virtual/net/lo");
    sys.link("class/net/docker0", "../../devices/virtual/net/docker0");
}

TEST(LinkListing, CollectsRealNamedLinksAcrossDatagrams) {
    TempDir sys;
    makeSysfs(sys);
    FakeNetlinkKernel kernel;
    kernel.dump = [](std::uint16_t type, std::uint32_t seq) {
        NetlinkBuilder first, second;
        // Statistics messages carry an index and counters but no name or flags, so names and
        // states must be remembered from the link dump. All six indexes are reported here,
        // including those of links the listing leaves out, because the set has to match the one in
        // the link dump.
        if (type == RTM_GETSTATS) {
            first.stats(seq, 1, {{9, 9}}).stats(seq, 2, {{100, 200}}).stats(seq, 3, {{5, 5}});
            second.stats(seq, 4, {{7, 8}})
                .stats(seq, 5, {{1, 1}})
                .stats(seq, 6, {{3, 4}})
                .done(seq);
            return FakeNetlinkKernel::Datagrams{first.bytes(), second.bytes()};
        }
        // The end mark comes only in the second datagram, so reading must go on past the first.
        // Index 3 has no name and is left out.
        first.link(seq, {.index = 1, .flags = IFF_UP, .name = "lo", .stats64 = {{9, 9}}})
            .link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{100, 200}}})
            .link(seq, {.index = 3, .flags = IFF_UP, .stats64 = {{5, 5}}});
        // wlan0 has just the 32-bit counters, which must be used when the 64-bit ones are absent.
        second.link(seq, {.index = 4, .flags = 0, .name = "wlan0", .stats32 = {{7, 8}}})
            .link(seq, {.index = 5, .flags = IFF_UP, .name = "docker0", .stats64 = {{1, 1}}})
            .link(seq, {.index = 6, .flags = IFF_UP, .name = "usb0", .stats64 = {{3, 4}}})
            .done(seq);
        return FakeNetlinkKernel::Datagrams{first.bytes(), second.bytes()};
    };
    LinkListing listing(sys.path(), kernel.factory());
    // usb0 has no sysfs entry: it cannot be judged virtual, so it stays.
    const std::vector<Listed> expected = {
        {"eth0", true, 100, 200}, {"wlan0", false, 7, 8}, {"usb0", true, 3, 4}};
    EXPECT_EQ(names(listing.read()), expected);
    EXPECT_EQ(names(listing.read()), expected);
    EXPECT_EQ(kernel.channelsOpened, 1) << "the socket stays open between listings";
    // One dump of each kind for two reads: the first listed the links, the second fetched only the
    // counters.
    EXPECT_EQ(kernel.linkDumps, 1);
    EXPECT_EQ(kernel.statsDumps, 1);
}

TEST(LinkListing, GrowsTheBufferToExactlyTheDatagramSize) {
    TempDir sys;
    makeSysfs(sys);
    FakeNetlinkKernel kernel;
    // More than the 32768 bytes the buffer starts with, so the first datagram cannot fit. Captured
    // by reference below, so the test can shrink it later.
    std::size_t padding = 40000;
    kernel.dump = [&](std::uint16_t, std::uint32_t seq) {
        NetlinkBuilder b;
        // The bulk is an address message, a type the listing has to skip; the answer is one link
        // at either size.
        b.link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}})
            .message(RTM_NEWADDR, seq, std::vector<std::uint8_t>(padding, 0))
            .done(seq);
        return FakeNetlinkKernel::Datagrams{b.bytes()};
    };
    LinkListing listing(sys.path(), kernel.factory());
    EXPECT_EQ(listing.bufferSize(), 32768u);
    // The same messages built once more to learn their size. The sequence number may differ
    // because it takes the same room whatever its value.
    const std::size_t bigSize =
        NetlinkBuilder()
            .link(1, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}})
            .message(RTM_NEWADDR, 1, std::vector<std::uint8_t>(40000, 0))
            .done(1)
            .bytes()
            .size();

    const std::vector<Listed> expected = {{"eth0", true, 1, 2}};
    EXPECT_EQ(names(listing.read()), expected);
    // Exactly the datagram's size, not a rounded or doubled one.
    EXPECT_EQ(listing.bufferSize(), bigSize);
    EXPECT_EQ(kernel.channelsOpened, 2) << "the cut-off dump is abandoned with its socket";

    padding = 100;  // a smaller list reuses the grown buffer
    EXPECT_EQ(names(listing.read()), expected);
    EXPECT_EQ(listing.bufferSize(), bigSize);
    EXPECT_EQ(kernel.channelsOpened, 2);
}

TEST(LinkListing, FailuresGiveNoListingAndAFreshSocket) {
    TempDir sys;
    FakeNetlinkKernel kernel;
    // The three ways the fake ends its dump: with an error, not at all, or properly.
    enum { Refused, Silent, Fine } mode = Refused;
    kernel.dump = [&](std::uint16_t, std::uint32_t seq) {
        NetlinkBuilder b;
        b.link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}});
        // The error follows a complete eth0 message. The whole listing still fails; a partial list
        // is not handed out.
        if (mode == Refused)
            b.error(seq, -16);
        if (mode == Fine)
            b.done(seq);
        return FakeNetlinkKernel::Datagrams{b.bytes()};
    };
    LinkListing listing(sys.path(), kernel.factory());
    EXPECT_FALSE(listing.read());
    mode = Silent;  // the dump never ends: the receive times out
    EXPECT_FALSE(listing.read());
    mode = Fine;
    EXPECT_EQ(names(listing.read()).size(), 1u);
    // Three reads, three sockets: each failure gave up its own, so late messages of a broken dump
    // cannot mix with the next one.
    EXPECT_EQ(kernel.channelsOpened, 3);

    kernel.failOpen = true;
    // A new listing is needed here, as the first one still holds an open socket and would not have
    // to open another.
    LinkListing noSocket(sys.path(), kernel.factory());
    EXPECT_FALSE(noSocket.read());
}

using Links = std::vector<NetlinkBuilder::Link>;

// lo is virtual, eth0 and wlan0 are devices (see makeSysfs).
Links someLinks() {
    // The cases below change links by position: [1] is eth0 and [2] is wlan0. lo is filtered out,
    // so two links are listed.
    return {{.index = 1, .flags = IFF_UP, .name = "lo", .stats64 = {{9, 9}}},
            {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{100, 200}}},
            {.index = 4, .flags = IFF_UP, .name = "wlan0", .stats64 = {{7, 8}}}};
}

TEST(LinkListing, SeesEachChangeOfTheLinksAtTheNextRead) {
    struct Case {
        const char* what;
        std::function<void(Links&)> change;
        // Whether the kernel sends a notification. Without one, a change is noticed only if the
        // statistics dump shows a different set of indexes, so the unannounced cases add, remove
        // or replace links but do not rename them or take them down.
        bool announced;
        std::vector<Listed> expected;
    };
    const Case cases[] = {
        {"counters grow",
         [](Links& l) {
             l[1].stats64 = {{150, 260}};
         },
         false,
         {{"eth0", true, 150, 260}, {"wlan0", true, 7, 8}}},
        {"a link goes down",
         [](Links& l) { l[1].flags = 0; },
         true,
         {{"eth0", false, 100, 200}, {"wlan0", true, 7, 8}}},
        {"a link is renamed",
         [](Links& l) { l[2].name = "wlan1"; },
         true,
         {{"eth0", true, 100, 200}, {"wlan1", true, 7, 8}}},
        {"a device takes a virtual link's name",
         [](Links& l) { l[1].name = "docker0"; },
         true,
         {{"wlan0", true, 7, 8}}},
        {"a link is added",
         [](Links& l) {
             l.push_back({.index = 6, .flags = IFF_UP, .name = "usb0", .stats64 = {{3, 4}}});
         },
         true,
         {{"eth0", true, 100, 200}, {"wlan0", true, 7, 8}, {"usb0", true, 3, 4}}},
        {"a link is added unannounced",
         [](Links& l) {
             l.push_back({.index = 6, .flags = IFF_UP, .name = "usb0", .stats64 = {{3, 4}}});
         },
         false,
         {{"eth0", true, 100, 200}, {"wlan0", true, 7, 8}, {"usb0", true, 3, 4}}},
        {"a link is removed unannounced",
         [](Links& l) { l.erase(l.begin() + 1); },
         false,
         {{"wlan0", true, 7, 8}}},
        {"a link is replaced unannounced",
         [](Links& l) {
             // There are still three links, so comparing counts would miss this; index 5 in place
             // of 4 gives it away.
             l[2] = {.index = 5, .flags = IFF_UP, .name = "usb0", .stats64 = {{3, 4}}};
         },
         false,
         {{"eth0", true, 100, 200}, {"usb0", true, 3, 4}}},
    };
    for (const Case& c : cases) {
        TempDir sys;
        makeSysfs(sys);
        FakeNetlinkKernel kernel;
        kernel.links = someLinks();
        LinkListing listing(sys.path(), kernel.factory());
        ASSERT_EQ(names(listing.read()).size(), 2u) << c.what;
        // The links are unchanged, so this read must get by without a second link dump.
        names(listing.read());
        ASSERT_EQ(kernel.linkDumps, 1) << c.what << ": unchanged links are listed once";
        c.change(kernel.links);
        if (c.announced)
            kernel.announce();
        EXPECT_EQ(names(listing.read()), c.expected) << c.what;
        // Read twice: the second result must come from the renewed list plus statistics, without
        // yet another link dump.
        EXPECT_EQ(names(listing.read()), c.expected) << c.what;
        // Growing counters are the one case in the table that leaves the links themselves alone.
        // The string_view makes this compare the text, not the pointers.
        const bool changedSet = std::string_view(c.what) != "counters grow";
        EXPECT_EQ(kernel.linkDumps, changedSet ? 2 : 1) << c.what;
    }
}

TEST(LinkListing, AnnouncementsAreHeardOnTheDumpSocketAtTheNextRead) {
    TempDir sys;
    makeSysfs(sys);
    FakeNetlinkKernel kernel;
    kernel.links = someLinks();
    LinkListing listing(sys.path(), kernel.factory());
    // Opens the socket on which the announcements below arrive.
    listing.read();
    const std::vector<Listed> down = {{"eth0", false, 100, 200}, {"wlan0", true, 7, 8}};

    // Several changes: one listing, and the announcements behind the first go with the socket.
    kernel.links[1].flags = 0;
    kernel.announce();
    kernel.announce();
    kernel.announce();
    EXPECT_EQ(names(listing.read()), down);
    EXPECT_EQ(names(listing.read()), down);
    EXPECT_EQ(kernel.linkDumps, 2);
    EXPECT_EQ(kernel.channelsOpened, 2);

    // Announcements dropped for lack of room still tell of a change.
    kernel.links[1].flags = IFF_UP;
    // The flag makes the fake report lost announcements. What was lost is unknown, so the links
    // must be listed again.
    kernel.announce(true);
    EXPECT_EQ(names(listing.read()).front(), (Listed{"eth0", true, 100, 200}));
    EXPECT_EQ(kernel.linkDumps, 3);

    // A change announced while the links are listed may be missing from that listing: the
    // next read lists them again.
    bool once = true;
    kernel.onRequest = [&](std::uint16_t type) {
        // The type is tested first so that a statistics request does not use up the single
        // announcement. exchange() yields true once and false from then on.
        if (type == RTM_GETLINK && std::exchange(once, false))
            kernel.announce();
    };
    // Forces the next read to list the links, and that request sets off the hook, which announces
    // another change in the middle of the listing.
    kernel.announce();
    listing.read();
    EXPECT_EQ(kernel.linkDumps, 4);
    // Not announced itself: only the announcement left over from the previous listing makes the
    // next read notice it.
    kernel.links[1].flags = 0;
    EXPECT_EQ(names(listing.read()), down);
    EXPECT_EQ(kernel.linkDumps, 5);
    // Nothing is pending any more, so the count has to stay at five.
    listing.read();
    EXPECT_EQ(kernel.linkDumps, 5);
}

TEST(LinkListing, ListsTheLinksEachTimeWhenChangesCannotBeToldApart) {
    struct Case {
        const char* what;
        bool deaf;
        bool refuseStats;
    } cases[] = {
        {"no announcements", true, false},
        {"no statistics dumps", false, true},
    };
    for (const Case& c : cases) {
        TempDir sys;
        makeSysfs(sys);
        FakeNetlinkKernel kernel;
        kernel.links = someLinks();
        kernel.deaf = c.deaf;
        kernel.refuseStats = c.refuseStats;
        LinkListing listing(sys.path(), kernel.factory());
        listing.read();
        // The set of indexes stays the same, so statistics could not reveal this. Only a full link
        // dump on each read shows it, hence three dumps for three reads.
        kernel.links[1].flags = 0;  // unannounced
        const std::vector<Listed> expected = {{"eth0", false, 100, 200}, {"wlan0", true, 7, 8}};
        EXPECT_EQ(names(listing.read()), expected) << c.what;
        EXPECT_EQ(names(listing.read()), expected) << c.what;
        EXPECT_EQ(kernel.linkDumps, 3) << c.what;
        EXPECT_LE(kernel.statsDumps, 1) << c.what << ": a refused dump is not asked for again";
    }
}

TEST(VirtualLinkCache, LooksEachLinkUpOnce) {
    TempDir sys;
    makeSysfs(sys);
    VirtualLinkCache cache(sys.path());
    EXPECT_FALSE(cache.isVirtual(2, "eth0"));
    EXPECT_TRUE(cache.isVirtual(1, "lo"));
    // Ends a listing: links not asked about since the previous call are dropped, which keeps the
    // cache from growing as links come and go.
    cache.endListing();

    // Make eth0 look virtual: the cached answer stands while index and name stay.
    sys.remove("class/net/eth0");
    sys.link("class/net/eth0", "../../devices/virtual/net/docker0");
    EXPECT_FALSE(cache.isVirtual(2, "eth0"));
    // The same index under a new name is looked up afresh.
    EXPECT_TRUE(cache.isVirtual(2, "docker0"));
    // Index 2 was asked about since the last call and outlives this one; index 1 was not. The next
    // call follows with no questions in between and drops index 2 as well.
    cache.endListing();
    cache.endListing();  // index 1 and 2 not seen in this listing: forgotten
    EXPECT_TRUE(cache.isVirtual(2, "eth0"));
}

}  // namespace
}  // namespace lm
