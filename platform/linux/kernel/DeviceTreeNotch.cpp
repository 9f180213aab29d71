#include "platform/linux/kernel/DeviceTreeNotch.h"

#include <array>
#include <filesystem>

#include "platform/linux/kernel/ProcFile.h"

namespace lm {

namespace {

// Board names are the ones of the Linux device trees (arch/arm64/boot/dts/apple,
// t6000-j314s.dts and its siblings: "MacBook Pro (14-inch, M1 Pro, 2021)" and so on).
// Whole panel sizes: 3024 x 1964 (14-inch) and 3456 x 2234 (16-inch), of which the top
// 74 rows lie beside the camera housing and the 16:10 area below is 3024 x 1890 and
// 3456 x 2160 (MacRumors, "MacBook Pro Display With Notch Shown in Alleged Photo Leak",
// 2021-10-16; Macworld, December 2021, p. 51: "3024-by-1964 native resolution"). On these
// machines the boot loader (m1n1, src/kboot.c) writes the rows it hides as
// `apple,notch-height` on the display controller's node, which Asahi's display driver reads.
// No public source gives the housing's width in pixels, so every width is 0 and these
// boards report no notch: their users set it with --set-notch. The M2 and later boards and
// the MacBook Air models are left out until their panel sizes are sourced too.
constexpr std::array kPanels{
    NotchedPanel{"apple,j314s", 3024, 1964, 74, 0},  // 14-inch, M1 Pro
    NotchedPanel{"apple,j314c", 3024, 1964, 74, 0},  // 14-inch, M1 Max
    NotchedPanel{"apple,j316s", 3456, 2234, 74, 0},  // 16-inch, M1 Pro
    NotchedPanel{"apple,j316c", 3456, 2234, 74, 0},  // 16-inch, M1 Max
};

}  // namespace

std::span<const NotchedPanel> notchedPanels() {
    return kPanels;
}

std::vector<std::string_view> deviceTreeStrings(std::string_view bytes) {
    std::vector<std::string_view> strings;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        const std::string_view one = bytes.substr(0, end);
        if (!one.empty())
            strings.push_back(one);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return strings;
}

std::optional<std::uint32_t> deviceTreeCell(std::string_view bytes) {
    if (bytes.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

DeviceTree DeviceTree::system() {
    std::error_code ignored;
    if (std::filesystem::exists("/proc/device-tree/compatible", ignored))
        return DeviceTree("/proc/device-tree");
    return DeviceTree("/sys/firmware/devicetree/base");
}

std::optional<PanelFacts> panelFactsFrom(const DeviceTreeLookup& lookup) {
    const auto property = [&lookup](const std::string& path) -> std::optional<std::string> {
        auto bytes = lookup(path);
        if (!bytes || bytes->size() > kDeviceTreePropertyLimit)
            return std::nullopt;
        return bytes;
    };
    const auto compatible = property("compatible");
    if (!compatible)
        return std::nullopt;
    PanelFacts facts;
    for (const std::string_view name : deviceTreeStrings(*compatible))
        facts.compatible.emplace_back(name);
    // The display controller's node is named by the `dcp` alias, a path from the root.
    if (const auto alias = property("aliases/dcp")) {
        const auto path = deviceTreeStrings(*alias);
        if (path.size() == 1 && path.front().starts_with('/') &&
            path.front().find("..") == std::string_view::npos) {
            if (const auto rows = property(std::string(path.front().substr(1)) +
                                           "/apple,notch-height"))
                facts.notchRows = deviceTreeCell(*rows);
        }
    }
    return facts;
}

std::optional<PanelFacts> DeviceTree::panelFacts() const {
    return panelFactsFrom(
        [this](const std::string& path) { return readWholeFile(root_ + "/" + path); });
}

std::optional<Size> notchInMode(const PanelFacts& facts, Size modePixels,
                                std::span<const NotchedPanel> table, std::string* why) {
    const NotchedPanel* panel = nullptr;
    for (const std::string& name : facts.compatible) {
        for (const NotchedPanel& candidate : table) {
            if (candidate.compatible == name)
                panel = &candidate;
        }
        if (panel)
            break;
    }
    if (!panel)
        return std::nullopt;
    const int rows = facts.notchRows && *facts.notchRows > 0 &&
                             *facts.notchRows < static_cast<std::uint32_t>(panel->panelHeight)
                         ? static_cast<int>(*facts.notchRows)
                         : panel->notchRows;
    const std::string board(panel->compatible);
    const std::string rowsText = std::to_string(rows);
    if (modePixels.width != panel->panelWidth || modePixels.height != panel->panelHeight) {
        if (why)
            *why = board + ": the display does not show the " + rowsText +
                   " rows beside the camera housing";
        return std::nullopt;
    }
    if (panel->notchWidth <= 0) {
        if (why)
            *why = board + ": the camera housing's " + rowsText +
                   " rows are shown but its width is not known; set the notch with --set-notch";
        return std::nullopt;
    }
    return Size{static_cast<double>(panel->notchWidth), static_cast<double>(rows)};
}

}  // namespace lm
