#include "platform/linux/x11/XFrameStore.h"

#include <gtest/gtest.h>

namespace lm {
namespace {

struct OrderCase {
    const char* name;
    std::uint16_t eventSequence;
    unsigned int request;
    bool before;
};

// An Expose made before the frame that covers it was carried out needs no redraw; one made
// at or after it does, also where the 16 bits of the event's number have wrapped.
TEST(XFrameStoreTest, EventsMadeBeforeARequest) {
    const OrderCase cases[] = {
        {"nothing sent yet", 5, 0, false},
        {"made two requests earlier", 5, 7, true},
        {"made by the request itself", 7, 7, false},
        {"made after it", 9, 7, false},
        {"request past a wrap of the low bits", 0xFFFE, 0x10001, true},
        {"event past the wrap, request before it", 0x0001, 0xFFFE, false},
        {"a full half of the range apart counts as later", 1, 0x8001, false},
        {"just under half the range earlier", 2, 0x8001, true},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(madeBefore(c.eventSequence, c.request), c.before) << c.name;
}

}  // namespace
}  // namespace lm
