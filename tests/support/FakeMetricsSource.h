#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "panel/MetricsSource.h"
#include "support/FakeDispatch.h"

namespace lm::test {

// A sampler stand-in that notes every call with the queue it ran on and the virtual time,
// and returns the records the test queued (then the last one again). The log outlives the
// source, which its owner may destroy.
class FakeMetricsSource final : public MetricsSource {
  public:
    struct Call {
        std::string what;  // "reset" or "sample"
        std::string queue;
        double at = 0;
    };
    struct Log {
        std::vector<Call> calls;
        std::vector<Metrics> script;
        std::size_t samples() const { return count("sample"); }
        std::size_t resets() const { return count("reset"); }
        std::size_t count(const std::string& what) const {
            std::size_t n = 0;
            for (const Call& c : calls)
                n += c.what == what ? 1 : 0;
            return n;
        }
    };

    FakeMetricsSource(std::shared_ptr<Log> log, const FakeDispatch& dispatch)
        : log_(std::move(log)), dispatch_(dispatch) {}

    Metrics sample() override {
        log_->calls.push_back({"sample", dispatch_.currentQueue(), dispatch_.now()});
        const std::size_t i = log_->samples() - 1;
        if (log_->script.empty()) {
            Metrics m;
            m.ramUsed = i + 1;  // every record distinct unless a script says otherwise
            return m;
        }
        return log_->script[std::min(i, log_->script.size() - 1)];
    }
    void resetGpuFailures() override {
        log_->calls.push_back({"reset", dispatch_.currentQueue(), dispatch_.now()});
    }

  private:
    std::shared_ptr<Log> log_;
    const FakeDispatch& dispatch_;
};

}  // namespace lm::test
