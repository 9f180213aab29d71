#include <gtest/gtest.h>

#include <limits>

#include "sampling/Metrics.h"

namespace lm {
namespace {

TEST(Metrics, EqualityFieldByField) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Metrics filled{0.25, 0.5, 1000, 2000, 10.5, 3};
    struct Case {
        const char* what;
        Metrics a, b;
        bool equal;
    } cases[] = {
        {"two empty records", Metrics{}, Metrics{}, true},
        {"same values", filled, filled, true},
        {"absent against present load", Metrics{}, Metrics{0.0, std::nullopt, 0, 0, 0, 0}, false},
        {"absent against present graphics load", Metrics{}, Metrics{std::nullopt, 0.0, 0, 0, 0, 0},
         false},
        {"a NaN load is not equal to itself", Metrics{nan, 0.5, 1, 2, 3, 4},
         Metrics{nan, 0.5, 1, 2, 3, 4}, false},
        {"a NaN rate is not equal to itself", Metrics{0.1, 0.5, 1, 2, nan, 4},
         Metrics{0.1, 0.5, 1, 2, nan, 4}, false},
        {"negative zero equals zero", Metrics{-0.0, 0.0, 0, 0, -0.0, 0},
         Metrics{0.0, -0.0, 0, 0, 0, -0.0}, true},
        {"memory in use differs", filled, Metrics{0.25, 0.5, 1001, 2000, 10.5, 3}, false},
        {"installed memory differs", filled, Metrics{0.25, 0.5, 1000, 2001, 10.5, 3}, false},
        {"upload differs", filled, Metrics{0.25, 0.5, 1000, 2000, 10.5, 3.5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
}

}  // namespace
}  // namespace lm
