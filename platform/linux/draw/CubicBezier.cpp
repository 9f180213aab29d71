#include "platform/linux/draw/CubicBezier.h"

#include <cmath>

namespace lm {

CubicBezier::CubicBezier(double x1, double y1, double x2, double y2) {
    // Polynomial coefficients of B(t) = 3(1-t)^2 t p1 + 3(1-t) t^2 p2 + t^3.
    cx_ = 3 * x1;
    bx_ = 3 * (x2 - x1) - cx_;
    ax_ = 1 - cx_ - bx_;
    cy_ = 3 * y1;
    by_ = 3 * (y2 - y1) - cy_;
    ay_ = 1 - cy_ - by_;
}

CubicBezier CubicBezier::forCurve(TimingCurve curve) {
    switch (curve) {
        case TimingCurve::EaseIn:
            return {0.42, 0, 1, 1};
        case TimingCurve::EaseOut:
        default:
            return {0, 0, 0.58, 1};
    }
}

double CubicBezier::solveT(double x) const {
    constexpr double kEpsilon = 1e-9;
    // Newton's method converges in a few steps where the slope is healthy...
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = sampleX(t) - x;
        if (std::fabs(error) < kEpsilon)
            return t;
        const double slope = slopeX(t);
        if (std::fabs(slope) < 1e-6)
            break;
        t -= error / slope;
    }
    // ...and bisection is certain where it is not (x(t) is monotonic for x1, x2 in [0, 1]).
    double lo = 0;
    double hi = 1;
    t = x;
    for (int i = 0; i < 60 && hi - lo > kEpsilon; ++i) {
        const double value = sampleX(t);
        if (std::fabs(value - x) < kEpsilon)
            return t;
        if (value < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return t;
}

double CubicBezier::valueAt(double x) const {
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    return sampleY(solveT(x));
}

}  // namespace lm
