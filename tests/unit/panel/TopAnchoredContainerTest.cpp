#include <gtest/gtest.h>

#include "panel/TopAnchoredContainer.h"
#include "platform/View.h"

namespace lm {
namespace {

TEST(TopAnchoredContainer, HangsTheFirstSubviewFromTheTopCentre) {
    struct Case {
        Size container;
        Point origin;
    } cases[] = {
        {{560, 124}, {0, 0}}, {{166, 38}, {-197, -86}}, {{165, 38}, {-198, -86}},
        {{561, 124}, {1, 0}}, {{560, 200}, {0, 76}},
    };
    View view({0, 0, 560, 124});
    View second({5, 6, 7, 8});
    TopAnchoredContainer container;
    container.addSubview(view);
    container.addSubview(second);
    for (const Case& c : cases) {
        container.setFrame({0, 0, c.container.width, c.container.height});
        EXPECT_EQ(view.frame(), (Rect{c.origin.x, c.origin.y, 560, 124}))
            << c.container.width << "x" << c.container.height;
    }
    // Later subviews are left where they are.
    EXPECT_EQ(second.frame(), (Rect{5, 6, 7, 8}));
}

TEST(TopAnchoredContainer, ResizesBackAndForthKeepingTheViewSize) {
    View view({0, 0, 560, 124});
    TopAnchoredContainer container({0, 0, 166, 38});
    container.addSubview(view);
    container.resizeSubviews({0, 0});
    EXPECT_EQ(view.frame(), (Rect{-197, -86, 560, 124}));
    container.setFrame({0, 0, 560, 124});
    EXPECT_EQ(view.frame(), (Rect{0, 0, 560, 124}));
    container.setFrame({0, 0, 166, 38});
    EXPECT_EQ(view.frame(), (Rect{-197, -86, 560, 124}));
}

TEST(TopAnchoredContainer, WithoutSubviewsNothingHappens) {
    TopAnchoredContainer container;
    container.setFrame({0, 0, 166, 38});
    container.resizeSubviews({560, 124});
    EXPECT_TRUE(container.subviews().empty());
    EXPECT_EQ(container.bounds(), (Rect{0, 0, 166, 38}));
}

}  // namespace
}  // namespace lm
