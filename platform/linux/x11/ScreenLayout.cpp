/*
 * Converts between X root pixels, with y down, and global points, with y up from the primary
 * monitor's bottom edge, and builds the screen list on top of that. layoutScreens() puts the
 * primary first, derives one GlobalSpace from it and maps all monitors through it, so their
 * relative positions survive. backingScaleFromResources() works on its own and yields a whole
 * scale of at least 1 from the resource text. No function here keeps state between calls.
 */
#include "platform/linux/x11/ScreenLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace lm {

Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that merely share an edge count as not overlapping.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

Rect pixels(const MonitorPixels& m) {
    return {double(m.x), double(m.y), double(m.width), double(m.height)};
}

}  // namespace

GlobalSpace GlobalSpace::forPrimary(const MonitorPixels& primary, double scale) {
    // A scale of zero or less becomes 1, so the divisions in toGlobal() stay defined for a space
    // made here.
    return {double(primary.x), double(primary.y) + primary.height, scale > 0 ? scale : 1};
}

Rect GlobalSpace::toGlobal(const Rect& r) const {
    // The flip turns the rectangle's lower edge into its y. With the primary's left at 0, its
    // bottom at 1080 and scale 2, the pixels {100, 0, 200, 64} become {50, 508, 100, 32}.
    return {(r.x - primaryLeft) / scale, (primaryBottom - (r.y + r.height)) / scale,
            r.width / scale, r.height / scale};
}

Point GlobalSpace::toGlobal(Point p) const {
    return {(p.x - primaryLeft) / scale, (primaryBottom - p.y) / scale};
}

GlobalSpace::PixelRect GlobalSpace::toX(const Rect& g) const {
    // Edges are rounded, not widths: at scale 1 with primaryLeft 0, frames from 0 to 10.5 and from
    // 10.5 to 21 become columns 0 to 11 and 11 to 21. Rounding both widths would give 11 twice and
    // make them overlap.
    const double left = std::round(g.minX() * scale + primaryLeft);
    const double right = std::round(g.maxX() * scale + primaryLeft);
    const double top = std::round(primaryBottom - g.maxY() * scale);
    const double bottom = std::round(primaryBottom - g.minY() * scale);
    return {int(left), int(top), std::max(1, int(right - left)), std::max(1, int(bottom - top))};
}

double backingScaleFromResources(std::string_view resources) {
    constexpr std::string_view kKey = "Xft.dpi:";
    std::size_t pos = 0;
    while (pos < resources.size()) {
        std::size_t end = resources.find('\n', pos);
        if (end == std::string_view::npos)
            end = resources.size();
        std::string_view line = resources.substr(pos, end - pos);
        pos = end + 1;
        // The key must start the line. The first line that has it decides the result, even if its
        // value is unusable.
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        // from_chars reads a point whatever locale the dialogs' toolkit has set.
        double dpi = 0;
        const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
        // The whole value must be one number: "96dpi" leaves text behind the number and yields 1.
        if (error != std::errc() || stop != line.data() + line.size() || !std::isfinite(dpi) ||
            dpi <= 0)
            return 1;
        // 144 dpi gives 1.5 and rounds to 2, 120 gives 1.25 and rounds to 1; the lower bound keeps
        // small values from rounding to 0.
        return std::max(1.0, std::round(dpi / 96));
    }
    return 1;
}

std::vector<ScreenInfo> layoutScreens(const std::vector<MonitorPixels>& monitors,
                                      const std::optional<Rect>& workArea, double scale,
                                      const std::optional<Size>& notch) {
    if (monitors.empty())
        return {};
    std::vector<MonitorPixels> ordered = monitors;
    auto primary = std::find_if(ordered.begin(), ordered.end(),
                                [](const MonitorPixels& m) { return m.primary; });
    if (primary != ordered.end())
        std::rotate(ordered.begin(), primary, primary + 1);
    const GlobalSpace space = GlobalSpace::forPrimary(ordered.front(), scale);

    std::vector<ScreenInfo> screens;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        ScreenInfo info;
        info.frame = space.toGlobal(pixels(ordered[i]));
        info.visibleFrame = info.frame;
        if (workArea) {
            const Rect visible = intersection(pixels(ordered[i]), *workArea);
            // A monitor that the work area does not touch keeps its full frame as the visible one,
            // instead of an empty rectangle.
            if (visible.width > 0)
                info.visibleFrame = space.toGlobal(visible);
        }
        // Taken from the space, where a scale of zero or less has already been replaced.
        info.backingScaleFactor = space.scale;
        const Rect& f = info.frame;
        // Whether the notch and the HUD below it fit this screen is the program's rule, not
        // the layout's: the strips are given whatever the sizes (narrower than nothing when
        // the notch is wider than the screen).
        if (i == 0 && notch) {
            // On a 1440 by 900 primary at the origin, a notch of 200 by 32 spans x from 620 to 820
            // and starts at y 868, which leaves a strip 620 wide on either side.
            const double housingLeft = f.midX() - notch->width / 2;
            const double housingRight = f.midX() + notch->width / 2;
            const double top = f.maxY() - notch->height;
            info.safeAreaTopInset = notch->height;
            info.auxiliaryTopLeftArea = Rect{f.minX(), top, housingLeft - f.minX(), notch->height};
            info.auxiliaryTopRightArea =
                Rect{housingRight, top, f.maxX() - housingRight, notch->height};
        }
        screens.push_back(info);
    }
    return screens;
}

}  // namespace lm
