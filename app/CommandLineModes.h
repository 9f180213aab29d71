#pragma once

#include <functional>
#include <string>

#include "platform/Environment.h"
#include "platform/SingleInstance.h"

namespace lm {

// The program's version, as --version and the About panel show it.
const char* programVersion();

// Every mode and switch, the environment switches and the setting, for --help.
std::string usageText();

// The exact switch that sends `command`.
const char* remoteSwitch(RemoteCommand command);

// --toggle, --toggle-pin, --quit: sends the command through `send` and returns the exit
// status: 0 once delivered, 1 with one line on `err` otherwise.
using RemoteSender = std::function<RemoteResult(RemoteCommand, std::string& error)>;
int remoteCommand(RemoteCommand command, const RemoteSender& send, TextSink& err);

}  // namespace lm
