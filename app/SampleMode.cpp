#include "app/SampleMode.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Modes.h"
#include "platform/Clock.h"
#include "sampling/Fmt.h"
#include "sampling/NumberText.h"
#include "panel/SystemSamplerSource.h"
#include "sampling/SystemSampler.h"
#include "sampling/Utf8.h"

namespace lm {
namespace {

constexpr std::size_t kFieldWidth = 6;  // in UTF-16 code units
constexpr double kGibibyte = 1073741824.0;
constexpr double kRowInterval = 1.0;

std::string rateText(double bytesPerSecond) {
    const Fmt::RateText r = Fmt::rate(bytesPerSecond);
    return r.value + " " + r.unit;
}

// A byte count in the units of the rates: "1,5 KB".
std::string bytesText(std::uint64_t bytes) {
    const Fmt::RateText r = Fmt::rate(static_cast<double>(bytes));
    std::string text = r.value;
    text += " ";
    text += std::string_view(r.unit).substr(0, r.unit.find('/'));
    return text;
}

std::string gibibytes(std::uint64_t bytes) {
    return text::fixedComma(static_cast<double>(bytes) / kGibibyte, 1);
}

constexpr const char* kAbsent = "\u2013";

std::string temperatureText(const std::optional<Marked<double>>& t) {
    if (!t)
        return kAbsent;
    std::string text = text::fixedComma(t->value, 1) + "\u00B0C";
    if (t->critical)
        text += "!";
    return text;
}

// At most this many marks in the strip; more processors are shown in equal groups.
constexpr std::size_t kStripMarks = 32;
constexpr std::array<const char*, 8> kBlocks = {"\u2581", "\u2582", "\u2583", "\u2584",
                                                "\u2585", "\u2586", "\u2587", "\u2588"};

std::string coreStrip(const std::vector<double>& loads) {
    if (loads.empty())
        return kAbsent;
    const std::size_t group = (loads.size() + kStripMarks - 1) / kStripMarks;
    std::string strip;
    for (std::size_t at = 0; at < loads.size(); at += group) {
        const std::size_t end = std::min(at + group, loads.size());
        double sum = 0;
        for (std::size_t i = at; i < end; ++i)
            sum += loads[i];
        const double mean = sum / static_cast<double>(end - at);
        const auto level = static_cast<std::size_t>(std::clamp(mean, 0.0, 1.0) * 7 + 0.5);
        strip += kBlocks[level];
    }
    return strip;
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

std::string detailColumns(const Details& d) {
    const GpuDetail* main = d.mainGpu ? &d.gpus[*d.mainGpu] : nullptr;
    std::string row = "     ";
    row += text::fitUtf16(temperatureText(d.cpuTemperature), 8);
    row += " ";
    row += text::fitUtf16(temperatureText(main ? main->temperature : std::nullopt), 8);
    row += " ";
    std::string vram = kAbsent;
    if (main && main->memoryUsed && main->memoryInstalled) {
        vram = gibibytes(*main->memoryUsed);
        vram += "/";
        vram += gibibytes(*main->memoryInstalled);
        vram += " GB";
    }
    row += text::fitUtf16(vram, 12);
    row += " ";
    std::string swap = kAbsent;
    if (d.swapUsed) {
        swap = gibibytes(*d.swapUsed);
        swap += " GB";
    }
    row += text::fitUtf16(swap, 9);
    row += " ";
    std::string pressure = kAbsent;
    if (d.memoryPressure) {
        pressure = text::fixedComma(d.memoryPressure->value, 1) + "%";
        if (d.memoryPressure->critical)
            pressure += "!";
    }
    row += text::fitUtf16(pressure, 7);
    row += " ";
    std::string link = d.link.empty() ? std::string(kAbsent) : text::replaceInvalidUtf8(d.link);
    link += " ";
    link += bytesText(d.receivedSinceMark + d.sentSinceMark);
    row += text::fitUtf16(link, 19);
    row += " ";
    row += coreStrip(d.coreLoads);
    // The other devices, by name: asleep, or with their load where it is known.
    for (std::size_t i = 0; i < d.gpus.size(); ++i) {
        if (main && i == *d.mainGpu)
            continue;
        const GpuDetail& g = d.gpus[i];
        row += "  ";
        row += text::replaceInvalidUtf8(g.name);
        if (g.asleep)
            row += " schl\u00E4ft";
        else if (g.load)
            row += " " + percentText(g.load);
    }
    return row;
}

int writeSampleTable(double seconds, SystemSampler& sampler, const Clock& clock,
                     const SleepFunction& sleep, TextSink& out, bool details) {
    sampler.showDetails(details);
    std::string head = sampleChipLine(sampler.chipName(), sampler.cpuCount()) + "\n";
    head += kSampleHeader;
    if (details)
        head += kDetailHeader;
    head += "\n";
    if (outputStatus(out.write(head), 0) != 0)
        return 1;
    // A NaN duration fails the test at once; an infinite one never does.
    for (double elapsed = 0; elapsed < seconds; elapsed += 1) {
        const double t0 = clock.uptimeSeconds();
        const Metrics m = sampler.sample();
        const double cost = (clock.uptimeSeconds() - t0) * 1000;
        // Rows are watched live, also through a pipe; one that cannot be written ends the
        // table at once.
        std::string row = sampleRow(elapsed, m, cost);
        if (m.details)
            row += detailColumns(*m.details);
        if (outputStatus(out.write(row + "\n"), 0) != 0)
            return 1;
        sleep(kRowInterval);
    }
    return 0;
}

void runSample(double seconds, bool details, const System& system) {
    int status = 0;
    {
        MachineSampler machine;
        const std::unique_ptr<DetailCounters> detailCounters =
            details ? system.detailCounters() : nullptr;
        if (detailCounters)
            machine.sampler().useDetailCounters(*detailCounters);
        status = writeSampleTable(
            seconds, machine.sampler(), system.clock,
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); },
            system.out, details);
    }
    std::exit(status);
}

}  // namespace lm
