#pragma once

#include <deque>
#include <map>
#include <set>

#include "platform/AcceleratorRegistry.h"

namespace lm::test {

// An accelerator registry that counts what it is asked. Lookups hand out the handles queued
// in `lookupResults` (0 = none found; an empty queue finds none); statistics come from
// `statistics` by handle (a handle missing there has no statistics).
class FakeAcceleratorRegistry final : public AcceleratorRegistry {
  public:
    std::deque<AcceleratorHandle> lookupResults;
    std::map<AcceleratorHandle, std::optional<PerformanceStatistics>> statistics;
    int lookups = 0;
    int statisticsReads = 0;
    std::multiset<AcceleratorHandle> released;
    std::string lastMatchingClass;

    // Statistics holding one utilization entry.
    static PerformanceStatistics utilization(StatisticValue value) {
        PerformanceStatistics s;
        s.emplace("Device Utilization %", std::move(value));
        return s;
    }

    AcceleratorHandle lookup(std::string_view matchingClass) override {
        ++lookups;
        lastMatchingClass = matchingClass;
        if (lookupResults.empty())
            return 0;
        const AcceleratorHandle h = lookupResults.front();
        lookupResults.pop_front();
        return h;
    }
    std::optional<PerformanceStatistics> performanceStatistics(AcceleratorHandle h) override {
        ++statisticsReads;
        const auto it = statistics.find(h);
        if (it == statistics.end())
            return std::nullopt;
        return it->second;
    }
    void release(AcceleratorHandle h) override { released.insert(h); }
};

}  // namespace lm::test
