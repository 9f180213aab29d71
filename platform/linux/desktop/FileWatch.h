#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/UniqueFd.h"

namespace lm {

// Whether a buffer of inotify events read from a folder's watch concerns the entry `name`:
// it was written and closed, created, removed, or renamed to or from that name. An overflowed
// queue or a folder that went away also count, since the entry may have changed unseen. A
// record cut short ends the walk; it is never read past.
bool inotifyEventsTouch(std::span<const unsigned char> events, std::string_view name);

// Tells when one file of a folder is saved (also by a rename onto it), created or removed:
// an inotify descriptor on the folder, read by the thread's default main loop. Nothing runs
// while nothing in the folder changes, and no thread is started. All events one read brings
// make one call.
class FileWatch {
  public:
    // None when the folder cannot be watched (missing, no descriptors left).
    static std::unique_ptr<FileWatch> start(const std::string& folder, std::string name,
                                            std::function<void()> changed);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

  private:
    FileWatch(UniqueFd fd, std::string name, std::function<void()> changed);
    void readEvents();

    UniqueFd fd_;
    std::string name_;
    std::function<void()> changed_;
    SourcePtr source_;
};

}  // namespace lm
