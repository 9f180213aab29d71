#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/DetailCounters.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/GpuSource.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/LoginService.h"
#include "platform/ProcessUsage.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"

namespace lm {

// The machine the program runs on, as its modes reach it. The program's main fills one with
// this system's parts and hands it to the mode it runs; the logic folders name no part of
// their own. The factories are called only by the modes that need what they make.
struct System {
    const Environment& environment;
    TextSink& out;
    TextSink& err;
    Log& log;
    const Clock& clock;
    ProcessUsage& processUsage;

    Graphics (*graphics)();
    // The graphics device's short product name; none without one.
    std::optional<std::string> (*graphicsDeviceName)();
    std::unique_ptr<BitmapContextFactory> (*bitmaps)();
    std::unique_ptr<FileWriter> (*files)();
    std::unique_ptr<Settings> (*settings)(const Environment&);
    // The running desktop application, or why it cannot open.
    Result<std::unique_ptr<PlatformApplication>> (*openApplication)(const Environment&);
    std::unique_ptr<InstanceClaim> (*instanceClaim)(const Environment&, Log& log);
    RemoteResult (*sendRemote)(const Environment&, RemoteCommand, std::string& error);
    std::unique_ptr<LoginService> (*loginService)(const LoginEntry&);
    // The absolute path of the running executable.
    std::string (*executablePath)();
    // The readings behind the details; nothing is opened before their first use.
    std::unique_ptr<DetailCounters> (*detailCounters)();
};

}  // namespace lm
