#pragma once

namespace lm {

// A font of the desktop's user-interface family.
struct FontDescription {
    enum class Weight { Regular, Medium };
    double size = 0;  // points
    Weight weight = Weight::Regular;
    bool monospacedDigits = false;
};

}  // namespace lm
