// Feeds whole device trees to what the notch is read from: the board names, the display
// controller's alias and the rows the boot loader wrote, each present or missing, of any
// bytes and any size; then asks for the housing on a table whose board and sizes come from
// the same input. Whatever a tree holds, no path leaves it, no property over the limit is
// used, and a housing is reported only for a board of the table at its whole size.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/kernel/DeviceTreeNotch.h"

namespace {

using lm::kDeviceTreePropertyLimit;

std::optional<std::string> property(FuzzedDataProvider& in) {
    if (!in.ConsumeBool())
        return std::nullopt;
    std::string bytes = in.ConsumeRandomLengthString();
    // Inputs stay small; trailing NULs take a property past the limit.
    if (in.ConsumeBool())
        bytes.append(in.ConsumeIntegralInRange<std::size_t>(0, 2 * kDeviceTreePropertyLimit),
                     '\0');
    return bytes;
}

bool usable(const std::optional<std::string>& p) {
    return p && p->size() <= kDeviceTreePropertyLimit;
}

std::uint32_t bigEndian(const std::string& bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// The alias as raw bytes, or as a path of parts a real or a hostile tree would use, which
// random bytes seldom spell.
std::optional<std::string> aliasPath(FuzzedDataProvider& in) {
    if (!in.ConsumeBool())
        return property(in);
    static constexpr std::string_view kParts[] = {"/", "soc", "dcp@389c00000", "..", ".",
                                                  std::string_view("\0", 1)};
    std::string path;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n)
        path += kParts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kParts) - 1)];
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::optional<std::string> compatible = property(in);
    const std::optional<std::string> alias = aliasPath(in);
    const std::optional<std::string> rows = property(in);

    // Every other path is the node the alias names; whatever it is, it gets the rows.
    std::vector<std::string> asked;
    const auto facts = lm::panelFactsFrom([&](const std::string& path) {
        asked.push_back(path);
        if (path == "compatible")
            return compatible;
        if (path == "aliases/dcp")
            return alias;
        return rows;
    });

    if (facts.has_value() != usable(compatible))
        __builtin_trap();
    for (const std::string& path : asked) {
        if (path.find("..") != std::string::npos)
            __builtin_trap();
    }
    if (!facts)
        return 0;
    for (const std::string& name : facts->compatible) {
        // Each name is a whole string of the property: not empty, no NUL inside.
        if (name.empty() || name.find('\0') != std::string::npos ||
            compatible->find(name) == std::string::npos)
            __builtin_trap();
    }
    if (facts->notchRows) {
        // Only from a named node, one cell of four bytes.
        if (!usable(alias) || asked.size() != 3 || !usable(rows) || rows->size() != 4 ||
            *facts->notchRows != bigEndian(*rows) ||
            !asked.back().ends_with("/apple,notch-height"))
            __builtin_trap();
    }

    // A table row for one of the tree's boards (or another name), with sizes a real panel
    // could have: the housing rows inside the panel, the width at most the panel's.
    const std::string name =
        !facts->compatible.empty() && in.ConsumeBool()
            ? facts->compatible[in.ConsumeIntegralInRange<std::size_t>(
                  0, facts->compatible.size() - 1)]
            : in.ConsumeRandomLengthString(64);
    lm::NotchedPanel panel{name, in.ConsumeIntegralInRange(1, 8192),
                           in.ConsumeIntegralInRange(2, 8192)};
    panel.notchRows = in.ConsumeIntegralInRange(1, panel.panelHeight - 1);
    panel.notchWidth = in.ConsumeIntegralInRange(0, panel.panelWidth);
    const std::array table{panel};
    const lm::Size mode = in.ConsumeBool()
                              ? lm::Size{double(panel.panelWidth), double(panel.panelHeight)}
                              : lm::Size{in.ConsumeFloatingPoint<double>(),
                                         in.ConsumeFloatingPoint<double>()};

    bool listed = false;
    for (const std::string& board : facts->compatible)
        listed = listed || board == name;
    std::string why;
    const auto notch = lm::notchInMode(*facts, mode, table, &why);
    if (notch) {
        if (!listed || mode.width != panel.panelWidth || mode.height != panel.panelHeight ||
            notch->width != panel.notchWidth || panel.notchWidth <= 0 || notch->height < 1 ||
            notch->height >= panel.panelHeight)
            __builtin_trap();
    } else if (listed == why.empty()) {
        // A listed board without a housing says why; another board says nothing.
        __builtin_trap();
    }
    // The boards known today, any of which the tree may name.
    if (const auto known = lm::notchInMode(*facts, mode, lm::notchedPanels(), &why)) {
        if (!(known->width > 0 && known->height > 0 && known->height < mode.height))
            __builtin_trap();
    }
    return 0;
}
