#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace lm {

// The two frames the panel takes around a camera notch, in global coordinates.
struct NotchGeometry {
    Rect collapsed;  // the notch grown by a small margin on every side
    Rect expanded;   // the full HUD, top edge on the screen's top edge, centred on the notch
    double notchHeight = 0;
    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

// Everything the notch search looked at on the screen it chose, for the diagnostic line.
struct NotchChoice {
    ScreenInfo screen;
    Rect left;
    Rect right;
    Rect notch;
    NotchGeometry geometry;
};

// Width of the expanded HUD; the view inside the panel always has this width.
inline constexpr double kHudWidth = 560;
// Height of the expanded HUD below the notch.
inline constexpr double kContentBelowNotch = 92;

// The notch sizes the HUD can hang from, in points, whatever the screen: wider than 20 (a
// narrower one is no hover target) and no wider than the HUD, which covers the notch while
// it is open; from 1 to 100 high, since a top bar or camera housing is never taller and the
// HUD below a taller one would be mostly empty. Every notch the user gives passes this rule.
inline constexpr double kMinimumNotchWidth = 20;  // exclusive
inline constexpr double kMaximumNotchWidth = kHudWidth;
inline constexpr double kMinimumNotchHeight = 1;
inline constexpr double kMaximumNotchHeight = 100;
bool isUsableNotch(Size notch);
// The rule in words, for the line that refuses a size: "Breite über 20 bis 560, ...".
std::string usableNotchText();
// "200x32", "200,5x32": a size in points as the user writes it, a decimal comma for fractions.
std::string sizeText(Size size);

// Only the first screen that reports both strips beside a camera housing is considered;
// if its notch is too narrow or flat, there is no notch at all, whatever later screens say.
// A notch beyond that screen's sides, or on a screen smaller than the open HUD, is no notch
// either: then `unfit` (when given) gets the German reason, a warning for the user.
std::optional<NotchChoice> findNotch(const std::vector<ScreenInfo>& screens,
                                     std::string* unfit = nullptr);

// "(x, y, width, height)" and "(x, y)" with the shortest exact number texts.
std::string rectText(const Rect& r);
std::string pointText(const Point& p);

// One diagnostic line, line feed included.
std::string notchDebugLine(const NotchChoice& choice);

}  // namespace lm
