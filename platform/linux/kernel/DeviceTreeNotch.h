#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace lm {

// A laptop panel with a camera housing in its top rows, found by the board name in the
// device tree's root `compatible`.
struct NotchedPanel {
    std::string_view compatible;  // the board, e.g. "apple,j314s"
    int panelWidth = 0;           // the whole panel in pixels, housing rows included
    int panelHeight = 0;
    int notchRows = 0;   // rows that reach past the housing's lower edge
    int notchWidth = 0;  // the housing's width in pixels; 0 where no public source gives it
};

// The panels known to have a housing.
std::span<const NotchedPanel> notchedPanels();

// The strings of a device-tree string-list property (`compatible`): NUL-terminated strings
// one after the other. Empty strings are skipped; a last string without its NUL counts.
std::vector<std::string_view> deviceTreeStrings(std::string_view bytes);

// A device-tree property of one 32-bit cell (big-endian); none unless exactly four bytes.
std::optional<std::uint32_t> deviceTreeCell(std::string_view bytes);

// What a device tree says about the built-in panel.
struct PanelFacts {
    std::vector<std::string> compatible;
    // The housing rows the boot loader measured, when it wrote them down.
    std::optional<std::uint32_t> notchRows;
};

// Device-tree properties are small; a larger one is not a property.
inline constexpr std::size_t kDeviceTreePropertyLimit = 4096;

// A device-tree property's bytes by its path from the root ("compatible", "aliases/dcp"),
// none when it is missing.
using DeviceTreeLookup = std::function<std::optional<std::string>(const std::string& path)>;

// The few properties the notch needs, from whatever `lookup` gives: none without a root
// `compatible` (not a device-tree machine). A property over the limit counts as missing,
// and the display controller's path is followed only where it stays inside the
// tree.
std::optional<PanelFacts> panelFactsFrom(const DeviceTreeLookup& lookup);

// A device tree exposed as files: the root is /proc/device-tree on a running system, a
// folder a test builds otherwise.
class DeviceTree {
  public:
    explicit DeviceTree(std::string root) : root_(std::move(root)) {}
    // The running system's tree: /proc/device-tree, else /sys/firmware/devicetree/base.
    static DeviceTree system();

    // None when the tree (or its `compatible`) is missing: not a device-tree machine.
    std::optional<PanelFacts> panelFacts() const;

  private:
    std::string root_;
};

// The housing of the panel in `facts` while the display runs at `modePixels`, in pixels.
// Only a panel in `table` running at its whole size (the housing rows shown) has one; the
// rows the boot loader measured win over the table's. `why` says what was found when none
// is reported although the board is in the table.
std::optional<Size> notchInMode(const PanelFacts& facts, Size modePixels,
                                std::span<const NotchedPanel> table, std::string* why);

}  // namespace lm
