#include "app/SnapshotMode.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/draw/CairoHandles.h"
#include "support/FakeEnvironment.h"
#include "support/Pixels.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::pixelAt;
using test::Rgba;

// ---- The real image ----

class SnapshotImageTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the real rendering is not repeated per
    // test. Nothing is asserted here: cairo reports a missing or broken file through the surface's
    // status, not a null pointer, so each test that reads pixels must check that status first.
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        const std::string path = dir->file("hud.png");
        auto bitmaps = systemBitmaps();
        auto files = systemFileWriter();
        SnapshotPlatform platform{systemGraphics(), *bitmaps, *files};
        test::CapturingTextSink out;
        test::CapturingTextSink err;
        status = snapshot(path, platform, out, err);
        output = out.text();
        errors = err.text();
        image = cairo_image_surface_create_from_png(path.c_str());
    }
    static void TearDownTestSuite() {
        cairo_surface_destroy(image);
        delete dir;
    }
    // Converts view points to pixels at two per point, counted from the top-left corner, and drops
    // any fraction. The divider at x = 147.5 is therefore read at pixel 295.
    static Rgba at(double xPoints, double yPoints) {
        return pixelAt(image, static_cast<int>(xPoints * 2), static_cast<int>(yPoints * 2));
    }

    static inline test::TempDir* dir = nullptr;
    // Starts at a value other than the 0 and 1 the tests expect from a snapshot, so a setup that
    // never reached the call cannot look like success.
    static inline int status = -1;
    static inline std::string output;
    static inline std::string errors;
    static inline cairo_surface_t* image = nullptr;
};

TEST_F(SnapshotImageTest, WritesTheImageAndReportsIt) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "snapshot: " + dir->file("hud.png") + " (1120x258)\n");
    EXPECT_EQ(errors, "");
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1120);
    EXPECT_EQ(cairo_image_surface_get_height(image), 258);
    // RGBA (colour type 6, IHDR's byte 25) although every pixel of the panel is opaque.
    EXPECT_EQ(test::readFile(dir->file("hud.png")).substr(24, 2), std::string("\x08\x06", 2));
}

TEST_F(SnapshotImageTest, PixelsAtKnownPoints) {
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // Tracks start at y = 95 and are 5 points high; probing the middle row stays clear of the
    // rounded ends' antialiased edges.
    const double barMiddle = 95 + 2.5;
    struct Probe {
        const char* what;
        double x, y;
        Rgba expected;
    };
    // Expected colours follow from the view's components times 255: the CPU bar's 0.36 and 0.67
    // give 92 and 171, and white at 0.13 over black gives 33. Both backdrop points lie outside the
    // panel's rounded corners: (1, 125) is about 30 points from the arc centre (24, 105), whose
    // radius is 24.
    const Probe probes[] = {
        {"backdrop, bottom-left corner", 1, 125, {41, 41, 41, 255}},
        {"backdrop, bottom-right corner", 559, 125, {41, 41, 41, 255}},
        {"panel, top-left", 0.5, 0.5, {0, 0, 0, 255}},
        {"panel, above the columns", 280, 10, {0, 0, 0, 255}},
        {"CPU bar", 30, barMiddle, {92, 171, 255, 255}},
        {"GPU bar", 160, barMiddle, {199, 130, 255, 255}},
        {"RAM bar", 300, barMiddle, {87, 222, 153, 255}},
        {"CPU track past the bar's end (22 + 0.27 x 118.5)", 58, barMiddle, {33, 33, 33, 255}},
        {"GPU track past the bar's end", 154.5 + 0.63 * 118.5 + 4, barMiddle, {33, 33, 33, 255}},
        {"RAM track past the bar's end", 287 + 0.606 * 118.5 + 4, barMiddle, {33, 33, 33, 255}},
        {"divider between CPU and GPU", 147.5, 80, {18, 18, 18, 255}},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(test::near(at(p.x, p.y), p.expected)) << p.what << ": " << at(p.x, p.y);
    }
}

TEST_F(SnapshotImageTest, TextIsDrawnInTheColumns) {
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // The brightest pixel of a region: value digits are nearly white, captions dim.
    auto brightest = [](double x0, double y0, double x1, double y1) {
        int best = 0;
        // Half a point is one pixel at this scale, so the scan skips none in the region.
        for (double y = y0; y < y1; y += 0.5) {
            for (double x = x0; x < x1; x += 0.5) {
                best = std::max(best, at(x, y).g);
            }
        }
        return best;
    };
    // Each threshold sits a little below the full brightness of its text on black: 0.95 white is
    // about 242, the label's 0.42 about 107 and the caption's 0.36 about 92. The margin leaves
    // room for antialiasing.
    EXPECT_GT(brightest(22, 60, 60, 90), 220) << "CPU number";
    EXPECT_GT(brightest(434.5, 62, 470, 82), 220) << "download number";
    EXPECT_GT(brightest(22, 45, 50, 57), 90) << "CPU label";
    EXPECT_GT(brightest(287, 105, 380, 118), 70) << "RAM caption";
    EXPECT_LT(brightest(200, 20, 260, 40), 5) << "empty panel above the content";
}

// ---- Failures, with stand-ins for the machine ----

class FakeImage : public BitmapImage {
  public:
    // A false argument makes pngData return nothing, which stands for an encoder failure.
    // Otherwise it yields four bytes, the "4" that the tests find in the list of written files.
    explicit FakeImage(bool encodes) : encodes_(encodes) {}
    std::optional<std::vector<std::uint8_t>> pngData() const override {
        if (!encodes_) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
    }

  private:
    bool encodes_;
};

// Logs each call as text instead of drawing, and can fail at one chosen stage. Contexts hold a
// reference back to this object and append to its list, so it must outlive them.
struct FakeBitmaps : BitmapContextFactory {
    enum class Failure { None, Context, Image, Encoding };
    Failure failure = Failure::None;
    std::vector<std::string> calls;

    struct Context : BitmapContext {
        FakeBitmaps& owner;
        explicit Context(FakeBitmaps& o) : owner(o) {}
        void scale(double sx, double sy) override {
            owner.calls.push_back("scale " + std::to_string(sx) + " " + std::to_string(sy));
        }
        void translate(double tx, double ty) override {
            owner.calls.push_back("translate " + std::to_string(tx) + " " + std::to_string(ty));
        }
        void render(View& view) override {
            // Records the state of the view at the moment of rendering: a layout still pending
            // here would show as 1, and layers not yet built would show as a count of 0.
            owner.calls.push_back("render " + std::to_string(view.sublayers().size()) +
                                  " layers, layout pending " + std::to_string(view.needsLayout()));
        }
        std::unique_ptr<BitmapImage> makeImage() override {
            if (owner.failure == Failure::Image) {
                return nullptr;
            }
            return std::make_unique<FakeImage>(owner.failure != Failure::Encoding);
        }
    };

    std::unique_ptr<BitmapContext> make(int width, int height) override {
        // Logged before the failure check, so a refused context still leaves its requested size in
        // the list.
        calls.push_back("make " + std::to_string(width) + "x" + std::to_string(height));
        if (failure == Failure::Context) {
            return nullptr;
        }
        return std::make_unique<Context>(*this);
    }
};

struct FakeFiles : FileWriter {
    std::optional<std::string> failure;
    std::vector<std::string> written;
    std::string standardOutput;
    bool isStandardOutput(const std::string& path) const override {
        return path == standardOutput;
    }
    Result<> write(const std::string& path, std::span<const std::uint8_t> bytes) override {
        // A configured failure returns before anything is noted, so an empty list means that no
        // write succeeded.
        if (failure) {
            return Error{*failure};
        }
        written.push_back(path + " " + std::to_string(bytes.size()));
        return {};
    }
};

// A snapshot on the stand-ins, its lines captured; `result` takes the place of `out`.
struct FakeSnapshot {
    FakeBitmaps bitmaps;
    FakeFiles files;
    test::CapturingTextSink out;
    test::CapturingTextSink err;

    int run(const std::string& path) { return run(path, out); }
    int run(const std::string& path, TextSink& result) {
        // Graphics are the system's own here too; bitmaps and files alone are replaced.
        SnapshotPlatform platform{systemGraphics(), bitmaps, files};
        return snapshot(path, platform, result, err);
    }
};

TEST(SnapshotMode, RendersAtTwiceTheSizeTurnedToTheViewsSpace) {
    FakeSnapshot s;
    EXPECT_EQ(s.run("out/hud.png"), 0);
    // Together the transforms send a view point y to 2 x (129 - y), so the view's top edge lands
    // on 258 and its bottom edge on 0. The order matters: translating after the flip would move
    // the content the other way. The 14 layers are eleven texts and three bars.
    EXPECT_EQ(s.bitmaps.calls,
              (std::vector<std::string>{"make 1120x258", "scale 2.000000 2.000000",
                                        "translate 0.000000 129.000000", "scale 1.000000 -1.000000",
                                        "render 14 layers, layout pending 0"}));
    EXPECT_EQ(s.files.written, std::vector<std::string>{"out/hud.png 4"});
    EXPECT_EQ(s.out.text(), "snapshot: out/hud.png (1120x258)\n");
    EXPECT_EQ(s.err.text(), "");
}

TEST(SnapshotMode, AnImageOnStandardOutputIsFollowedByNothing) {
    FakeSnapshot s;
    // The image bytes occupy standard output here, so a result line on the same stream would end
    // up behind the PNG data. It goes to the error sink instead, and the status stays 0.
    s.files.standardOutput = "/dev/stdout";
    EXPECT_EQ(s.run("/dev/stdout"), 0);
    EXPECT_EQ(s.files.written, std::vector<std::string>{"/dev/stdout 4"});
    EXPECT_EQ(s.out.text(), "");
    EXPECT_EQ(s.err.text(), "snapshot: /dev/stdout (1120x258)\n");
}

TEST(SnapshotMode, AResultLineThatCannotBeWrittenEndsWithStatusOne) {
    FakeSnapshot s;
    test::FullTextSink full;
    EXPECT_EQ(s.run("out/hud.png", full), 1);
    // The image is already written when the result line fails, and it counts as written; the
    // status alone tells the caller.
    EXPECT_EQ(s.files.written, std::vector<std::string>{"out/hud.png 4"});
}

TEST(SnapshotMode, FailuresEndWithStatusOne) {
    using Failure = FakeBitmaps::Failure;
    struct Case {
        const char* what;
        Failure bitmap;
        std::optional<std::string> fileFailure;
        std::string err;
    };
    // A missing context and a failed write each explain themselves on the error sink, while a
    // missing image or missing PNG data ends with status 1 and no message.
    const Case cases[] = {
        {"no context", Failure::Context, std::nullopt, "snapshot: kein Kontext\n"},
        {"no image", Failure::Image, std::nullopt, ""},
        {"no PNG data", Failure::Encoding, std::nullopt, ""},
        {"write fails", Failure::None, "x/hud.png: Datei oder Verzeichnis nicht gefunden",
         "snapshot: x/hud.png: Datei oder Verzeichnis nicht gefunden\n"},
    };
    for (const Case& c : cases) {
        FakeSnapshot s;
        s.bitmaps.failure = c.bitmap;
        s.files.failure = c.fileFailure;
        EXPECT_EQ(s.run("x/hud.png"), 1) << c.what;
        EXPECT_EQ(s.out.text(), "") << c.what;
        EXPECT_EQ(s.err.text(), c.err) << c.what;
        EXPECT_TRUE(s.files.written.empty()) << c.what;
    }
}

}  // namespace
}  // namespace lm
