#include "app/SampleMode.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Modes.h"
#include "platform/Clock.h"
#include "sampling/Fmt.h"
#include "sampling/NumberText.h"
#include "sampling/SystemSampler.h"

namespace lm {
namespace {

constexpr std::size_t kFieldWidth = 6;  // in UTF-16 code units
constexpr double kGibibyte = 1073741824.0;
constexpr double kRowInterval = 1.0;

std::string rateText(double bytesPerSecond) {
    const Fmt::RateText r = Fmt::rate(bytesPerSecond);
    return r.value + " " + r.unit;
}

}  // namespace

std::string percentText(std::optional<double> fraction) {
    if (!fraction)
        return "  \u2013  ";
    return text::fixedComma(*fraction * 100, 1) + "%";
}

std::string sampleChipLine(std::string_view chipName, std::int64_t cpuCount) {
    std::string line = "Chip: ";
    line += chipName;
    line += " \u00B7 ";
    line += std::to_string(cpuCount);
    line += " Kerne";
    return line;
}

std::string sampleRow(double elapsed, const Metrics& m, double costMilliseconds) {
    std::string row = text::fixedComma(elapsed, 1) + "s  ";
    row += text::fitUtf16(percentText(m.cpu), kFieldWidth);
    row += " ";
    row += text::fitUtf16(percentText(m.gpu), kFieldWidth);
    // Appended piece by piece: GCC 12 takes `"literal" + std::string&&` for an overlapping
    // copy (-Wrestrict).
    row += " ";
    row += text::fixedComma(static_cast<double>(m.ramUsed) / kGibibyte, 1);
    row += "/";
    row += text::fixedComma(static_cast<double>(m.ramTotal) / kGibibyte, 1);
    row += " GB   ";
    row += rateText(m.down);
    row += "   ";
    row += rateText(m.up);
    row += "   ";
    row += text::fixedComma(costMilliseconds, 2);
    row += " ms";
    return row;
}

int writeSampleTable(double seconds, SystemSampler& sampler, const Clock& clock,
                     const SleepFunction& sleep, TextSink& out) {
    const std::string head = sampleChipLine(sampler.chipName(), sampler.cpuCount()) + "\n" +
                             std::string(kSampleHeader) + "\n";
    if (outputStatus(out.write(head), 0) != 0)
        return 1;
    // A NaN duration fails the test at once; an infinite one never does.
    for (double elapsed = 0; elapsed < seconds; elapsed += 1) {
        const double t0 = clock.uptimeSeconds();
        const Metrics m = sampler.sample();
        const double cost = (clock.uptimeSeconds() - t0) * 1000;
        // Rows are watched live, also through a pipe; one that cannot be written ends the
        // table at once.
        if (outputStatus(out.write(sampleRow(elapsed, m, cost) + "\n"), 0) != 0)
            return 1;
        sleep(kRowInterval);
    }
    return 0;
}

void runSample(double seconds, const System& system) {
    int status = 0;
    {
        SystemSampler sampler;
        status = writeSampleTable(
            seconds, sampler, system.clock,
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); },
            system.out);
    }
    std::exit(status);
}

}  // namespace lm
