#include "platform/linux/x11/XFrameStore.h"

#include <gtest/gtest.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "unit/platform/linux/x11/XvfbServer.h"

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

// A window on a private server that a store uploads to, and what the server shows in it.
// The HUD's whole frames are large enough to go through shared memory.
class XFrameStoreOnServer : public testing::Test {
  protected:
    static constexpr int kReservedWidth = 560, kReservedHeight = 124;
    static constexpr int kWidth = 300, kHeight = 100;

    void SetUp() override {
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        x_ = server_.connect();
        ASSERT_TRUE(x_) << "cannot open " << server_.display();
        xcb_connection_t* c = x_->get();
        xcb_screen_t* screen = x_->screen();
        window_ = xcb_generate_id(c);
        const std::uint32_t values[] = {1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, kReservedWidth,
                          kReservedHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window_);
        store_.emplace(*x_, window_, screen->root_depth, rootVisual());
        store_->setWindowSize(kReservedWidth, kReservedHeight);
    }

    xcb_visualtype_t* rootVisual() {
        xcb_screen_t* screen = x_->screen();
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual)
                    return v.data;
        return nullptr;
    }

    // A pattern that differs in every pixel of a row and from row to row, so that a frame
    // read with the wrong stride or another frame's pixels cannot match it.
    static std::uint32_t patternPixel(int pattern, int x, int y) {
        return 0xFF000000u | ((std::uint32_t(x * 7 + y * 131 + pattern * 4099) * 2654435761u) >> 8);
    }
    void paint(const std::optional<PixelBuffer>& image, int pattern) {
        ASSERT_TRUE(image);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const std::uint32_t p = patternPixel(pattern, x, y);
                std::memcpy(image->data + y * image->stride + 4 * x, &p, sizeof p);
            }
    }

    // The window's pixels as the server has them; counts the ones that differ from the
    // pattern and reports the first.
    ::testing::AssertionResult shows(int pattern) {
        xcb_connection_t* c = x_->get();
        XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, kWidth, kHeight,
                          ~0u),
            nullptr));
        if (!image)
            return ::testing::AssertionFailure() << "GetImage failed";
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        if (length != kWidth * kHeight * 4)
            return ::testing::AssertionFailure() << "GetImage gave " << length << " bytes";
        int wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t got;
                std::memcpy(&got, data + (y * kWidth + x) * 4, sizeof got);
                const std::uint32_t want = patternPixel(pattern, x, y);
                if ((got & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ == 0)
                    first << " first at (" << x << ", " << y << "): " << std::hex << got
                          << " instead of " << want;
            }
        if (wrong == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << wrong << " pixels differ from pattern " << pattern << first.str();
    }

    unsigned int uploadWhole() { return store_->upload({{0, 0, double(kWidth), double(kHeight)}}); }

    // The permissions of this process's shared segments (with the state bits), as the
    // kernel lists them.
    static std::vector<unsigned int> ourSegments() {
        std::ifstream list("/proc/sysvipc/shm");
        std::string line;
        std::getline(list, line);
        std::vector<unsigned int> perms;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            long key = 0, id = 0, size = 0, cpid = 0;
            std::string mode;
            fields >> key >> id >> mode >> size >> cpid;
            if (cpid == getpid())
                perms.push_back(unsigned(std::stoul(mode, nullptr, 8)));
        }
        return perms;
    }

    test::XvfbServer server_;
    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = XCB_NONE;
    std::optional<XFrameStore> store_;
};

// The frames of an animation are narrower than the store reserved for its larger end: each
// row starts where the store's rows start, not where a frame as wide as it would.
TEST_F(XFrameStoreOnServer, ANarrowFrameInAWideStoreArrivesRowByRow) {
    store_->reserve(kReservedWidth, kReservedHeight);
    // The frame goes through shared memory, which the kernel frees once both sides let go
    // of it, also when we end without letting go.
    const std::vector<unsigned int> segments = ourSegments();
    ASSERT_EQ(segments.size(), 1u) << "no shared segment: the frame would go through the socket";
    EXPECT_NE(segments[0] & SHM_DEST, 0u) << "the shared segment is not marked for removal";

    paint(store_->image(kWidth, kHeight), 1);
    ASSERT_NE(uploadWhole(), 0u);
    EXPECT_TRUE(shows(1));

    store_.reset();
    free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr));
    EXPECT_TRUE(ourSegments().empty()) << "the shared segment outlived the store";
}

// The server reads a shared upload later than it is sent: the next frame is drawn only
// once it has, and only the completion of the last upload says so.
TEST_F(XFrameStoreOnServer, TheNextFrameWaitsForTheServerToReadTheLast) {
    store_->reserve(kReservedWidth, kReservedHeight);
    paint(store_->image(kWidth, kHeight), 1);
    ASSERT_NE(uploadWhole(), 0u);
    // Drawn and not sent: the window still shows the frame before.
    paint(store_->image(kWidth, kHeight), 2);
    EXPECT_TRUE(shows(1));

    // The completion of that earlier upload arrives while the next one is on its way.
    paint(store_->image(kWidth, kHeight), 3);
    ASSERT_NE(uploadWhole(), 0u);
    x_->dispatchPending();
    paint(store_->image(kWidth, kHeight), 4);
    EXPECT_TRUE(shows(3));
}

}  // namespace
}  // namespace lm
