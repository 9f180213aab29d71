#include "platform/linux/wayland/LayerPlacement.h"

#include <algorithm>
#include <cmath>

namespace lm {

LayerRequest layerRequestFor(const Rect& frame, const Rect& output) {
    const auto whole = [](double v) { return std::uint32_t(std::max(1.0, std::round(v))); };
    return {whole(frame.width), whole(frame.height),
            std::int32_t(std::lround(output.maxY() - frame.maxY()))};
}

Rect frameFromConfigure(std::uint32_t width, std::uint32_t height, const LayerRequest& request,
                        const Rect& output) {
    const double w = width ? width : request.width;
    const double h = height ? height : request.height;
    // Compositors centre in whole units, dropping the odd half to the left.
    const double x = output.x + std::floor((output.width - w) / 2);
    const double top = output.maxY() - request.marginTop;
    return {x, top - h, w, h};
}

bool isBuiltInConnector(std::string_view connector) {
    for (std::string_view prefix : {"eDP", "LVDS", "DSI"})
        if (connector.starts_with(prefix))
            return true;
    return false;
}

bool primaryBefore(const OutputCorner& a, const OutputCorner& b) {
    const bool builtInA = isBuiltInConnector(a.connector);
    const bool builtInB = isBuiltInConnector(b.connector);
    if (builtInA != builtInB)
        return builtInA;
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

std::size_t outputShowing(const Rect& frame, std::span<const Rect> outputs,
                          std::size_t fallback) {
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].contains({frame.midX(), frame.midY()}))
            return i;
    return fallback;
}

Point outsideOf(const Rect& frame, Point last) {
    if (!frame.contains(last))
        return last;
    // Half-open edges: the far ones are outside already; the near ones need a step below.
    const double toLeft = last.x - frame.minX();
    const double toRight = frame.maxX() - last.x;
    const double toBottom = last.y - frame.minY();
    const double toTop = frame.maxY() - last.y;
    const double nearest = std::min({toLeft, toRight, toBottom, toTop});
    if (nearest == toTop)
        return {last.x, frame.maxY()};
    if (nearest == toBottom)
        return {last.x, std::nextafter(frame.minY(), -INFINITY)};
    if (nearest == toLeft)
        return {std::nextafter(frame.minX(), -INFINITY), last.y};
    return {frame.maxX(), last.y};
}

}  // namespace lm
