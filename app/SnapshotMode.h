#pragma once

#include <string>

#include "platform/Bitmap.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Layers.h"
#include "sampling/Metrics.h"

namespace lm {

// What the snapshot needs from the machine.
struct SnapshotPlatform {
    Graphics graphics;              // text measurer and layers of the view
    BitmapContextFactory& bitmaps;  // the off-screen image
    FileWriter& files;              // where the PNG goes
};

// The fixed values the snapshot shows.
Metrics demonstrationMetrics();

// Renders the HUD with the demonstration values into a PNG at the path, twice its size in
// points. Writes the result line to out or the failure line to err; returns the exit status.
int snapshot(const std::string& path, SnapshotPlatform& platform, TextSink& out, TextSink& err);

}  // namespace lm
