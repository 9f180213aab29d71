#include "sampling/DetailSampler.h"

#include <algorithm>

namespace lm {
namespace {

// A baseline this old describes another period (the details were closed in between).
constexpr double kCoreBaselineMaxAge = 5.0;

const NetworkLink* findLink(std::span<const NetworkLink> links, std::string_view name) {
    for (const NetworkLink& l : links) {
        if (l.name() == name)
            return &l;
    }
    return nullptr;
}

// Counters that went back (a driver reloaded) count as no traffic.
std::uint64_t grown(std::uint64_t now, std::uint64_t before) {
    return now >= before ? now - before : 0;
}

std::optional<Marked<double>> marked(const std::optional<Temperature>& t) {
    if (!t)
        return std::nullopt;
    return Marked<double>{t->celsius, t->celsius >= t->critical};
}

}  // namespace

DetailSampler::DetailSampler(DetailCounters& counters, LinkRule counts)
    : counters_(counters), counts_(counts) {}

Details DetailSampler::sample(std::optional<std::span<const NetworkLink>> links, double now) {
    Details d;
    coreLoads(d, now);
    d.cpuTemperature = marked(counters_.processorTemperature());
    graphics(d);
    d.swapUsed = counters_.swapUsedBytes();
    if (const std::optional<double> pressure = counters_.memoryPressure())
        d.memoryPressure =
            Marked<double>{*pressure, *pressure >= Details::kPressureCriticalPercent};
    if (links)
        network(d, *links);
    return d;
}

void DetailSampler::coreLoads(Details& d, double now) {
    const std::optional<std::span<const CoreTicks>> cores = counters_.coreTicks();
    if (!cores) {
        previousCores_.clear();
        return;
    }
    const bool comparable =
        previousCores_.size() == cores->size() && now - previousCoresTime_ < kCoreBaselineMaxAge &&
        std::equal(cores->begin(), cores->end(), previousCores_.begin(),
                   [](const CoreTicks& a, const CoreTicks& b) { return a.cpu == b.cpu; });
    if (comparable) {
        d.coreLoads.reserve(cores->size());
        for (std::size_t i = 0; i < cores->size(); ++i) {
            const std::uint64_t busy = (*cores)[i].busy - previousCores_[i].busy;
            const std::uint64_t idle = (*cores)[i].idle - previousCores_[i].idle;
            const std::uint64_t total = busy + idle;
            // A processor that did not tick (or whose counters went back) shows idle.
            const double load = total == 0 || busy > total
                                    ? 0
                                    : static_cast<double>(busy) / static_cast<double>(total);
            d.coreLoads.push_back(std::clamp(load, 0.0, 1.0));
        }
    }
    // A processor brought online or taken offline changes the lines: a new baseline.
    previousCores_.assign(cores->begin(), cores->end());
    previousCoresTime_ = now;
}

void DetailSampler::graphics(Details& d) {
    const std::span<const GraphicsCardState> cards = counters_.graphicsCards();
    d.gpus.reserve(cards.size());
    for (const GraphicsCardState& card : cards) {
        GpuDetail g;
        g.name = card.name;
        g.asleep = card.asleep;
        g.temperature = marked(card.temperature);
        g.memoryUsed = card.memoryUsed;
        g.memoryInstalled = card.memoryInstalled;
        d.gpus.push_back(std::move(g));
    }
    // The busiest awake device is the main one; without loads, the first awake one.
    for (std::size_t i = 0; i < d.gpus.size(); ++i) {
        if (d.gpus[i].asleep)
            continue;
        if (!d.mainGpu || d.gpus[i].load.value_or(-1) > d.gpus[*d.mainGpu].load.value_or(-1))
            d.mainGpu = i;
    }
}

void DetailSampler::network(Details& d, std::span<const NetworkLink> links) {
    if (markPending_) {
        markPending_ = false;
        markLinks_.clear();
    }
    std::uint64_t mostTraffic = 0;
    const NetworkLink* busiest = nullptr;
    for (const NetworkLink& link : links) {
        if (!counts_(link))
            continue;
        const NetworkLink* mark = findLink(markLinks_, link.name());
        if (!mark) {
            // A link that appeared after the mark counts from when it was first seen.
            markLinks_.push_back(link);
            mark = &markLinks_.back();
        }
        d.receivedSinceMark += grown(link.receivedBytes, mark->receivedBytes);
        d.sentSinceMark += grown(link.sentBytes, mark->sentBytes);
        if (const NetworkLink* before = findLink(previousLinks_, link.name())) {
            const std::uint64_t traffic = grown(link.receivedBytes, before->receivedBytes) +
                                          grown(link.sentBytes, before->sentBytes);
            if (traffic > mostTraffic) {
                mostTraffic = traffic;
                busiest = &link;
            }
        }
    }
    // A quiet second keeps the last busy link while it is still there.
    if (busiest)
        busiest_ = *busiest;
    else if (busiest_.nameLength != 0 && !findLink(links, busiest_.name()))
        busiest_ = NetworkLink{};
    d.link = std::string(busiest_.name());
    previousLinks_.assign(links.begin(), links.end());
}

}  // namespace lm
