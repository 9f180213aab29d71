#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "platform/linux/kernel/LinkListing.h"
#include "support/FakeNetlinkChannel.h"
#include "support/NetlinkBuilder.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using testing::FakeNetlinkKernel;
using testing::NetlinkBuilder;
using test::TempDir;

struct Listed {
    std::string name;
    bool up;
    std::uint64_t rx, tx;
    bool operator==(const Listed&) const = default;
};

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
    sys.link("class/net/eth0", "../../devices/pci0000:00/0000:00:03.0/net/eth0");
    sys.link("class/net/wlan0", "../../devices/pci0000:00/0000:00:14.0/net/wlan0");
    sys.link("class/net/lo", "../../devices/virtual/net/lo");
    sys.link("class/net/docker0", "../../devices/virtual/net/docker0");
}

TEST(LinkListing, CollectsRealNamedLinksAcrossDatagrams) {
    TempDir sys;
    makeSysfs(sys);
    FakeNetlinkKernel kernel;
    kernel.dump = [](std::uint32_t seq) {
        NetlinkBuilder first, second;
        first.link(seq, {.index = 1, .flags = IFF_UP, .name = "lo", .stats64 = {{9, 9}}})
            .link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{100, 200}}})
            .link(seq, {.index = 3, .flags = IFF_UP, .stats64 = {{5, 5}}});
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
    EXPECT_EQ(kernel.requests, 2);
}

TEST(LinkListing, GrowsTheBufferToExactlyTheDatagramSize) {
    TempDir sys;
    makeSysfs(sys);
    FakeNetlinkKernel kernel;
    std::size_t padding = 40000;
    kernel.dump = [&](std::uint32_t seq) {
        NetlinkBuilder b;
        b.link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}})
            .message(RTM_NEWADDR, seq, std::vector<std::uint8_t>(padding, 0))
            .done(seq);
        return FakeNetlinkKernel::Datagrams{b.bytes()};
    };
    LinkListing listing(sys.path(), kernel.factory());
    EXPECT_EQ(listing.bufferSize(), 32768u);
    const std::size_t bigSize =
        NetlinkBuilder()
            .link(1, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}})
            .message(RTM_NEWADDR, 1, std::vector<std::uint8_t>(40000, 0))
            .done(1)
            .bytes()
            .size();

    const std::vector<Listed> expected = {{"eth0", true, 1, 2}};
    EXPECT_EQ(names(listing.read()), expected);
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
    enum { Refused, Silent, Fine } mode = Refused;
    kernel.dump = [&](std::uint32_t seq) {
        NetlinkBuilder b;
        b.link(seq, {.index = 2, .flags = IFF_UP, .name = "eth0", .stats64 = {{1, 2}}});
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
    EXPECT_EQ(kernel.channelsOpened, 3);

    kernel.failOpen = true;
    LinkListing noSocket(sys.path(), kernel.factory());
    EXPECT_FALSE(noSocket.read());
}

TEST(VirtualLinkCache, LooksEachLinkUpOnce) {
    TempDir sys;
    makeSysfs(sys);
    VirtualLinkCache cache(sys.path());
    EXPECT_FALSE(cache.isVirtual(2, "eth0"));
    EXPECT_TRUE(cache.isVirtual(1, "lo"));
    cache.endListing();

    // Make eth0 look virtual: the cached answer stands while index and name stay.
    sys.remove("class/net/eth0");
    sys.link("class/net/eth0", "../../devices/virtual/net/docker0");
    EXPECT_FALSE(cache.isVirtual(2, "eth0"));
    // The same index under a new name is looked up afresh.
    EXPECT_TRUE(cache.isVirtual(2, "docker0"));
    cache.endListing();
    cache.endListing();  // index 1 and 2 not seen in this listing: forgotten
    EXPECT_TRUE(cache.isVirtual(2, "eth0"));
}

}  // namespace
}  // namespace lm
