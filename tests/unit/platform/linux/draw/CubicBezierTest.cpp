#include <gtest/gtest.h>

#include <cmath>

#include "platform/linux/draw/CubicBezier.h"

namespace lm {
namespace {

struct CurveCase {
    const char* name;
    TimingCurve curve;
    double x;
    double expected;  // from the curve's parametric form at a known t
};

class CubicBezierValue : public testing::TestWithParam<CurveCase> {};

TEST_P(CubicBezierValue, SolvesForTheElapsedFractionNotTheParameter) {
    EXPECT_NEAR(CubicBezier::forCurve(GetParam().curve).valueAt(GetParam().x), GetParam().expected,
                1e-6);
}

// At t = 0.5 both curves have y = 3(1-t)t^2 + t^3 = 0.5; x = 3(1-t)^2 t x1 + 3(1-t) t^2 x2 + t^3
// is 0.3425 for ease-out (0, 0, 0.58, 1) and 0.6575 for ease-in (0.42, 0, 1, 1).
INSTANTIATE_TEST_SUITE_P(Cases, CubicBezierValue,
                         testing::Values(CurveCase{"easeOutStart", TimingCurve::EaseOut, 0, 0},
                                         CurveCase{"easeOutEnd", TimingCurve::EaseOut, 1, 1},
                                         CurveCase{"easeOutMid", TimingCurve::EaseOut, 0.3425, 0.5},
                                         CurveCase{"easeOutBeforeStart", TimingCurve::EaseOut, -0.5,
                                                   0},
                                         CurveCase{"easeOutAfterEnd", TimingCurve::EaseOut, 2, 1},
                                         CurveCase{"easeInStart", TimingCurve::EaseIn, 0, 0},
                                         CurveCase{"easeInEnd", TimingCurve::EaseIn, 1, 1},
                                         CurveCase{"easeInMid", TimingCurve::EaseIn, 0.6575, 0.5}),
                         [](const auto& info) { return info.param.name; });

TEST(CubicBezier, BothCurvesRiseMonotonicallyAndLieOnTheirSideOfTheDiagonal) {
    for (TimingCurve curve : {TimingCurve::EaseOut, TimingCurve::EaseIn}) {
        const CubicBezier bezier = CubicBezier::forCurve(curve);
        double previous = 0;
        for (int i = 1; i < 1000; ++i) {
            const double x = i / 1000.0;
            const double y = bezier.valueAt(x);
            EXPECT_GE(y, previous) << "x=" << x;
            if (curve == TimingCurve::EaseOut)
                EXPECT_GE(y, x - 1e-12) << "ease-out runs ahead of linear";
            else
                EXPECT_LE(y, x + 1e-12) << "ease-in lags behind linear";
            previous = y;
        }
    }
}

TEST(CubicBezier, LinearControlPointsGiveTheIdentity) {
    const CubicBezier linear(0, 0, 1, 1);
    for (double x : {0.1, 0.25, 0.5, 0.9})
        EXPECT_NEAR(linear.valueAt(x), x, 1e-9);
}

}  // namespace
}  // namespace lm
