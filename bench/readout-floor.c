/* The least a once-a-second readout of the same kernel counters can cost on this machine:
 * a second thread sleeps to each whole second, reads /proc/stat, /proc/meminfo and one
 * RTM_GETSTATS dump of the links' 64-bit counters, and hands over to the main thread through
 * an eventfd, which that thread waits on. Nothing is computed, drawn or sent anywhere.
 * bench/compare.sh builds it with cc and measures it beside the program:
 *   readout-floor SECONDS */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static int wake, statFd, meminfoFd, netlinkFd;
static char buffer[32768];

static void dumpLinkCounters(void) {
    struct {
        struct nlmsghdr header;
        struct if_stats_msg message;
    } request;
    memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETSTATS;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.message.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    if (send(netlinkFd, &request, sizeof request, 0) < 0)
        return;
    for (;;) {
        ssize_t n = recv(netlinkFd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        for (struct nlmsghdr* h = (struct nlmsghdr*)buffer; NLMSG_OK(h, n); h = NLMSG_NEXT(h, n))
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                return;
    }
}

static void* sampler(void* unused) {
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_sec += 1;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        if (pread(statFd, buffer, 1024, 0) < 0 || pread(meminfoFd, buffer, 8192, 0) < 0)
            return unused;
        dumpLinkCounters();
        const uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0)
            return unused;
    }
}

int main(int argc, char** argv) {
    const time_t end = time(NULL) + (argc > 1 ? atoi(argv[1]) : 60);
    wake = eventfd(0, EFD_CLOEXEC);
    statFd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    meminfoFd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    netlinkFd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    pthread_t thread;
    if (wake < 0 || statFd < 0 || meminfoFd < 0 || netlinkFd < 0 ||
        pthread_create(&thread, NULL, sampler, NULL) != 0)
        return 1;
    while (time(NULL) < end) {
        struct pollfd p = {wake, POLLIN, 0};
        uint64_t count;
        if (poll(&p, 1, 1000) > 0 && read(wake, &count, sizeof count) < 0)
            return 1;
    }
    return 0;
}
