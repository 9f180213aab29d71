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

// What a buffer of inotify events says about one watch (`watch`, its descriptor) and the
// entry `name` in the folder it watches.
struct InotifyNews {
    // The entry was written and closed, created, removed, or renamed to or from that name;
    // an overflowed queue also counts, since the entry may have changed unseen.
    bool entry = false;
    // The watched folder itself was removed, moved away or unmounted: the watch no longer
    // sees what happens at the folder's path.
    bool watchEnded = false;
    friend bool operator==(const InotifyNews&, const InotifyNews&) = default;
};

// Records of other watches (an earlier one, whose end is still queued) are passed over. A
// record cut short ends the walk; it is never read past.
InotifyNews readInotifyNews(std::span<const unsigned char> events, int watch,
                            std::string_view name);

// Tells when one file of a folder is saved (also by a rename onto it), created or removed:
// an inotify descriptor read by the thread's default main loop. The watch follows the
// folder's path, not the folder: while the folder is missing (removed, moved away) the
// nearest folder above it that exists is watched for the way back, and the folder is
// watched again the moment it returns, which counts as a change of the file. Nothing runs
// while nothing changes, and no thread is started. All events one wake brings make at most
// one call.
class FileWatch {
  public:
    // None when inotify cannot be used (no descriptors left).
    static std::unique_ptr<FileWatch> start(std::string folder, std::string name,
                                            std::function<void()> changed);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

  private:
    FileWatch(UniqueFd fd, std::string folder, std::string name, std::function<void()> changed);
    // Watches the folder or, while it is missing, the nearest existing folder above it.
    void arm();
    void readEvents();

    UniqueFd fd_;
    std::string folder_;
    std::string name_;
    std::function<void()> changed_;
    int watch_ = -1;
    // The entry awaited in the folder watched now: `name_` in the folder itself, else the
    // next part of the folder's path.
    std::string awaited_;
    bool atFolder_ = false;
    SourcePtr source_;
};

}  // namespace lm
