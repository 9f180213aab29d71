// One sample() beside the bare kernel reads it is made of, measured in the same run: the
// sampler should cost little more than reading /proc/stat, /proc/meminfo and one dump of
// the links' byte counters. The link listing alone is set beside the bare counter dump, and
// the full link dump is there to show what the counter dump saves. Run it in a network
// namespace with many links to see the cost grow with them (bench/netlink-links.sh).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "panel/SystemSamplerSource.h"
#include "platform/linux/kernel/LinkListing.h"

namespace {

void BM_SystemSamplerSample(benchmark::State& state) {
    lm::MachineSampler machine;
    lm::SystemSampler& sampler = machine.sampler();
    for (int i = 0; i < 10; ++i)
        benchmark::DoNotOptimize(sampler.sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(BM_SystemSamplerSample);

void BM_LinkListingRead(benchmark::State& state) {
    lm::LinkListing listing("/sys");
    for (int i = 0; i < 10; ++i)
        benchmark::DoNotOptimize(listing.read());
    for (auto _ : state)
        benchmark::DoNotOptimize(listing.read());
}
BENCHMARK(BM_LinkListingRead);

// One dump on an open socket, received until its end into a buffer as large as the
// listing's, with nothing done to the messages.
class BareDump {
  public:
    explicit BareDump(std::uint16_t type)
        : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)), buffer_(32768) {
        request_.header.nlmsg_type = type;
        request_.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        if (type == RTM_GETSTATS) {
            request_.header.nlmsg_len = NLMSG_LENGTH(sizeof(if_stats_msg));
            request_.stats.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
        } else {
            request_.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
        }
    }
    ~BareDump() { ::close(fd_); }

    void run() {
        ++request_.header.nlmsg_seq;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ::sendto(fd_, &request_, request_.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel);
        for (bool done = false; !done;) {
            ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0)
                break;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer_.data());
                 NLMSG_OK(h, static_cast<std::size_t>(n)); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                    done = true;
            }
        }
    }

  private:
    int fd_;
    std::vector<char> buffer_;
    struct {
        nlmsghdr header;
        union {
            ifinfomsg link;
            if_stats_msg stats;
        };
    } request_{};
};

// The same three reads with nothing around them: descriptors kept open, pread at offset 0,
// one counter dump.
void BM_BareKernelReads(benchmark::State& state) {
    const int stat = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    const int meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    BareDump counters(RTM_GETSTATS);
    std::vector<char> text(8192);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(stat, text.data(), 4096, 0));
        benchmark::DoNotOptimize(::pread(meminfo, text.data(), text.size(), 0));
        counters.run();
    }
    ::close(meminfo);
    ::close(stat);
}
BENCHMARK(BM_BareKernelReads);

void BM_BareCounterDump(benchmark::State& state) {
    BareDump counters(RTM_GETSTATS);
    for (auto _ : state)
        counters.run();
}
BENCHMARK(BM_BareCounterDump);

void BM_BareLinkDump(benchmark::State& state) {
    BareDump links(RTM_GETLINK);
    for (auto _ : state)
        links.run();
}
BENCHMARK(BM_BareLinkDump);

}  // namespace

BENCHMARK_MAIN();
