// One sample() beside the bare kernel reads it is made of, measured in the same run: the
// sampler should cost little more than reading /proc/stat, /proc/meminfo and one link dump.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "sampling/SystemSampler.h"

namespace {

void BM_SystemSamplerSample(benchmark::State& state) {
    lm::SystemSampler sampler;
    for (int i = 0; i < 10; ++i)
        benchmark::DoNotOptimize(sampler.sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(BM_SystemSamplerSample);

// The same three reads with nothing around them: descriptors kept open, pread at offset 0,
// one RTM_GETLINK dump received until its end.
void BM_BareKernelReads(benchmark::State& state) {
    const int stat = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    const int meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    const int nl = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    std::vector<char> text(8192);
    std::vector<char> dump(32768);
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(stat, text.data(), 4096, 0));
        benchmark::DoNotOptimize(::pread(meminfo, text.data(), text.size(), 0));
        ++request.header.nlmsg_seq;
        ::sendto(nl, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel);
        for (bool done = false; !done;) {
            ssize_t n = ::recv(nl, dump.data(), dump.size(), 0);
            if (n <= 0)
                break;
            for (auto* h = reinterpret_cast<nlmsghdr*>(dump.data());
                 NLMSG_OK(h, static_cast<std::size_t>(n)); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                    done = true;
            }
        }
    }
    ::close(nl);
    ::close(meminfo);
    ::close(stat);
}
BENCHMARK(BM_BareKernelReads);

}  // namespace

BENCHMARK_MAIN();
