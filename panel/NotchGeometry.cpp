#include "panel/NotchGeometry.h"

#include <initializer_list>

#include "sampling/NumberText.h"

namespace lm {
namespace {

constexpr double kCollapsedMargin = 3;

// A number of points as the user reads it: no ".0", a decimal comma.
std::string pointsText(double points) {
    std::string text = text::shortest(points);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

}  // namespace

bool isUsableNotch(Size notch) {
    // Written so that NaN sizes are refused too.
    return notch.width > kMinimumNotchWidth && notch.width <= kMaximumNotchWidth &&
           notch.height >= kMinimumNotchHeight && notch.height <= kMaximumNotchHeight;
}

std::string usableNotchText() {
    std::string text = "Breite \u00fcber ";
    text += pointsText(kMinimumNotchWidth);
    text += " bis ";
    text += pointsText(kMaximumNotchWidth);
    text += ", H\u00f6he ";
    text += pointsText(kMinimumNotchHeight);
    text += " bis ";
    text += pointsText(kMaximumNotchHeight);
    text += " Punkte";
    return text;
}

std::string sizeText(Size size) {
    std::string text = pointsText(size.width);
    text += 'x';
    text += pointsText(size.height);
    return text;
}

std::optional<NotchChoice> findNotch(const std::vector<ScreenInfo>& screens, std::string* unfit) {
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

        // The open HUD hangs from the screen's top edge: the screen must be as wide and as
        // tall as the HUD, and hold the notch. A notch centred on its screen (as every one
        // on Linux is) then keeps the whole HUD on it. Nothing is shifted or shrunk, so what
        // shows is what was asked for.
        const Rect& f = screen.frame;
        const Rect& e = choice.geometry.expanded;
        if (!(f.width >= e.width) || !(f.height >= e.height) || n.minX() < f.minX() ||
            n.maxX() > f.maxX()) {
            if (unfit) {
                *unfit = "die Notch ";
                *unfit += sizeText({n.width, n.height});
                *unfit += " passt nicht auf den Bildschirm (";
                *unfit += sizeText({f.width, f.height});
                *unfit += " Punkte): das HUD braucht ";
                *unfit += sizeText({e.width, e.height});
                *unfit += " Punkte, es bleibt aus";
            }
            return std::nullopt;
        }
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
