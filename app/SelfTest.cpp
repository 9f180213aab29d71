#include "app/SelfTest.h"

#include <cmath>
#include <memory>

#include "sampling/NumberText.h"

namespace lm {

namespace {

constexpr double kReportInterval = 5;
constexpr double kBytesPerMB = 1048576.0;

// printf's "%<width>.<decimals>f": right-aligned in at least `width` characters.
std::string padded(double value, int width, int decimals) {
    std::string s = text::fixed(value, decimals);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

struct Run {
    SelfTestContext context;
    double t0;
    OwnUsage base;
    double seconds;
};

// The report at 5·k seconds. Each one schedules the next, so a run of any length keeps at
// most one intermediate report pending; the next deadline is taken from t0, not from this
// report's (slightly late) start, so the reports do not drift.
void scheduleIntermediate(const std::shared_ptr<const Run>& run, double k) {
    const double at = kReportInterval * k;
    if (!(at < run->seconds))
        return;
    const double delay = at - (run->context.clock.uptimeSeconds() - run->t0);
    run->context.mainQueue.asyncAfter(delay, [run, k] {
        const SelfTestContext& c = run->context;
        OwnUsage u = c.usage();
        double t = c.clock.uptimeSeconds() - run->t0;
        double footprint = static_cast<double>(u.footprintBytes) / kBytesPerMB;
        double cpu =
            (u.cpuSeconds - run->base.cpuSeconds) / (c.clock.uptimeSeconds() - run->t0) * 100;
        c.output.write(selfTestIntermediateLine(t, footprint, cpu) + "\n");
        scheduleIntermediate(run, k + 1);
    });
}

}  // namespace

std::string selfTestIntermediateLine(double t, double footprintMB, double cpuPercent) {
    return "  t=" + padded(t, 2, 0) + "s  footprint=" + padded(footprintMB, 5, 1) +
           " MB  cpu=" + padded(cpuPercent, 5, 3) + "%";
}

std::string selfTestFinalLine(double footprintMB, double cpuPercent, double wallSeconds) {
    return "footprint=" + text::fixed(footprintMB, 1) + " MB  cpu=" + text::fixed(cpuPercent, 3) +
           "% eines Kerns  wand=" + text::fixed(wallSeconds, 1) + " s";
}

std::optional<double> selfTestSeconds(const std::optional<std::string>& value) {
    double seconds = 0;
    if (!value || !text::parseDouble(*value, seconds) || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

void runSelfTest(double seconds, const SelfTestContext& context) {
    OwnUsage base = context.usage();
    double t0 = context.clock.uptimeSeconds();
    auto run = std::make_shared<const Run>(Run{context, t0, base, seconds});

    scheduleIntermediate(run, 1);
    context.mainQueue.asyncAfter(seconds, [run] {
        const SelfTestContext& c = run->context;
        OwnUsage u = c.usage();
        double wall = c.clock.uptimeSeconds() - run->t0;
        double cpu = (u.cpuSeconds - run->base.cpuSeconds) / wall * 100;
        double footprint = static_cast<double>(u.footprintBytes) / kBytesPerMB;
        c.output.write(selfTestFinalLine(footprint, cpu, wall) + "\n");
        c.exitProcess(0);
    });
}

}  // namespace lm
