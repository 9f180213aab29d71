#include "panel/NotchGeometry.h"

#include <initializer_list>

#include "sampling/NumberText.h"

namespace lm {
namespace {

constexpr double kMinimumNotchWidth = 20;
constexpr double kCollapsedMargin = 3;
constexpr double kContentBelowNotch = 92;

}  // namespace

std::optional<NotchChoice> findNotch(const std::vector<ScreenInfo>& screens) {
    for (const ScreenInfo& screen : screens) {
        if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea)
            continue;
        const Rect left = *screen.auxiliaryTopLeftArea;
        const Rect right = *screen.auxiliaryTopRightArea;
        const double gap = right.minX() - left.maxX();
        // Written so that NaN sizes also count as unusable.
        if (!(gap > kMinimumNotchWidth) || !(left.height > 0))
            return std::nullopt;

        NotchChoice choice;
        choice.screen = screen;
        choice.left = left;
        choice.right = right;
        choice.notch = Rect{left.maxX(), left.minY(), gap, left.height};

        const Rect& n = choice.notch;
        const double height = left.height + kContentBelowNotch;
        const double x = static_cast<double>(text::roundHalfAway(n.midX() - kHudWidth / 2));
        choice.geometry.collapsed =
            Rect{n.x - kCollapsedMargin, n.y - kCollapsedMargin, n.width + 2 * kCollapsedMargin,
                 n.height + 2 * kCollapsedMargin};
        choice.geometry.expanded = Rect{x, screen.frame.maxY() - height, kHudWidth, height};
        choice.geometry.notchHeight = left.height;
        return choice;
    }
    return std::nullopt;
}

namespace {

// "(a, b, ...)"; appended piece by piece, since GCC 12 takes `"(" + std::string&&` for an
// overlapping copy (-Wrestrict).
std::string numberTuple(std::initializer_list<double> numbers) {
    std::string out(1, '(');
    for (const double n : numbers) {
        if (out.size() > 1)
            out += ", ";
        out += text::shortest(n);
    }
    out += ')';
    return out;
}

}  // namespace

std::string rectText(const Rect& r) {
    return numberTuple({r.x, r.y, r.width, r.height});
}

std::string pointText(const Point& p) {
    return numberTuple({p.x, p.y});
}

std::string notchDebugLine(const NotchChoice& c) {
    return "screen.frame=" + rectText(c.screen.frame) +
           " visible=" + rectText(c.screen.visibleFrame) +
           " safeTop=" + text::shortest(c.screen.safeAreaTopInset) + " left=" + rectText(c.left) +
           " right=" + rectText(c.right) + " notch=" + rectText(c.notch) +
           " collapsed=" + rectText(c.geometry.collapsed) +
           " expanded=" + rectText(c.geometry.expanded) + "\n";
}

}  // namespace lm
