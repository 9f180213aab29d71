#pragma once

namespace lm {

enum class FontWeight {
    Regular = 400,
    Medium = 500,
    Semibold = 600,
};

// A face of the desktop's user-interface font, as the HUD, the tray title and the dialogs
// ask for it.
struct FontDesc {
    double pointSize = 13;
    FontWeight weight = FontWeight::Regular;
    bool monospacedDigits = false;  // every digit takes the same advance width
    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

}  // namespace lm
