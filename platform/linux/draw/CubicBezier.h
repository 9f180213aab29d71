#pragma once

#include "platform/PanelWindow.h"

namespace lm {

// A CSS-style timing curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2),
// evaluated as progress y for elapsed fraction x (solving x(t) = x for the curve parameter).
class CubicBezier {
  public:
    CubicBezier(double x1, double y1, double x2, double y2);
    static CubicBezier forCurve(TimingCurve curve);

    // x is clamped to [0, 1]; the result is exact at both ends.
    double valueAt(double x) const;

  private:
    double sampleX(double t) const { return ((ax_ * t + bx_) * t + cx_) * t; }
    double sampleY(double t) const { return ((ay_ * t + by_) * t + cy_) * t; }
    double slopeX(double t) const { return (3 * ax_ * t + 2 * bx_) * t + cx_; }
    double solveT(double x) const;

    double ax_, bx_, cx_, ay_, by_, cy_;
};

}  // namespace lm
