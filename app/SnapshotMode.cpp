#include "app/SnapshotMode.h"

#include <cstdlib>

#include "app/Modes.h"
#include "hud/StatsView.h"

namespace lm {

Metrics demonstrationMetrics() {
    Metrics m;
    m.cpu = 0.27;
    m.gpu = 0.63;
    m.ramUsed = 31200000000ULL;
    m.ramTotal = 51539607552ULL;  // 48 GB
    m.down = 13002342;
    m.up = 348000;
    return m;
}

int snapshot(const std::string& path, SnapshotPlatform& platform, TextSink& out, TextSink& err) {
    StatsView view(Size{560, 129}, platform.graphics.layers, platform.graphics.measurer);
    view.setNotchHeight(37);
    view.setShowsBackdrop(true);
    view.setMetrics(demonstrationMetrics());
    view.layoutSubtreeIfNeeded();

    const Rect bounds = view.bounds();
    const int width = static_cast<int>(bounds.width * 2);
    const int height = static_cast<int>(bounds.height * 2);

    std::unique_ptr<BitmapContext> context = platform.bitmaps.make(width, height);
    if (!context) {
        err.write("snapshot: kein Kontext\n");
        return 1;
    }
    // From the bitmap's bottom-left origin to the view's top-left one, at two pixels a point.
    context->scale(2, 2);
    context->translate(0, bounds.height);
    context->scale(1, -1);
    context->render(view);

    std::unique_ptr<BitmapImage> image = context->makeImage();
    if (!image) {
        return 1;
    }
    std::optional<std::vector<std::uint8_t>> png = image->pngData();
    if (!png) {
        return 1;
    }
    if (const Result<> written = platform.files.write(path, *png); !written) {
        err.write("snapshot: " + written.error() + "\n");
        return 1;
    }
    // Written to standard output itself, the image is followed by nothing: the line goes
    // to the error stream there.
    TextSink& result = platform.files.isStandardOutput(path) ? err : out;
    return outputStatus(result.write("snapshot: " + path + " (" + std::to_string(width) + "x" +
                                     std::to_string(height) + ")\n"),
                        0);
}

void runSnapshot(const std::string& path, const System& system) {
    int status = 1;
    {
        // Scoped so that everything is released before exit(), which unwinds nothing.
        std::unique_ptr<BitmapContextFactory> bitmaps = system.bitmaps();
        std::unique_ptr<FileWriter> files = system.files();
        SnapshotPlatform platform{system.graphics(), *bitmaps, *files};
        status = snapshot(path, platform, system.out, system.err);
    }
    std::exit(status);
}

}  // namespace lm
