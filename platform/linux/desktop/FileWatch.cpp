#include "platform/linux/desktop/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/loop/EventSource.h"

namespace lm {

namespace {

constexpr std::uint32_t kEntryEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself removed or moved away, or the watch ended otherwise.
constexpr std::uint32_t kEndEvents = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

InotifyNews readInotifyNews(std::span<const unsigned char> events, int watch,
                            std::string_view name) {
    constexpr std::size_t header = sizeof(inotify_event);
    InotifyNews news;
    std::size_t at = 0;
    while (events.size() - at >= header) {
        inotify_event event;
        std::memcpy(&event, events.data() + at, header);
        if (event.len > events.size() - at - header)
            break;
        const auto* text = reinterpret_cast<const char*>(events.data() + at + header);
        at += header + event.len;
        // An overflow belongs to no watch (its descriptor is -1).
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            news.entry = true;
            continue;
        }
        if (event.wd != watch)
            continue;
        if ((event.mask & kEndEvents) != 0)
            news.watchEnded = true;
        // The name is padded with NULs to the record's length.
        if ((event.mask & kEntryEvents) != 0 &&
            std::string_view(text, strnlen(text, event.len)) == name)
            news.entry = true;
    }
    return news;
}

std::unique_ptr<FileWatch> FileWatch::start(std::string folder, std::string name,
                                            std::function<void()> changed) {
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) {
        g_debug("%s not watched: inotify: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<FileWatch>(
        new FileWatch(std::move(fd), std::move(folder), std::move(name), std::move(changed)));
}

FileWatch::FileWatch(UniqueFd fd, std::string folder, std::string name,
                     std::function<void()> changed)
    : fd_(std::move(fd)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      changed_(std::move(changed)) {
    arm();
    source_ = attachEventSource("file watch", G_PRIORITY_DEFAULT, {{}, {}, [this] { readEvents(); }},
                                nullptr, fd_.get());
}

void FileWatch::arm() {
    // The old watch's end is queued behind it and passed over by its descriptor.
    if (watch_ >= 0)
        inotify_rm_watch(fd_.get(), watch_);
    watch_ = -1;
    std::string path = folder_;
    std::string awaited = name_;
    for (;;) {
        const int watch = inotify_add_watch(fd_.get(), path.empty() ? "/" : path.c_str(),
                                            kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF |
                                                IN_ONLYDIR);
        if (watch >= 0) {
            watch_ = watch;
            awaited_ = awaited;
            atFolder_ = path == folder_;
            return;
        }
        const std::size_t slash = path.rfind('/');
        if ((errno != ENOENT && errno != ENOTDIR) || path.empty() ||
            slash == std::string::npos) {
            g_debug("%s not watched: %s: %s", folder_.c_str(), path.c_str(), std::strerror(errno));
            return;
        }
        // A doubled or trailing slash gives an empty part, which awaits nothing new.
        if (slash + 1 < path.size())
            awaited = path.substr(slash + 1);
        path.resize(slash);
    }
}

void FileWatch::readEvents() {
    // Room for many events at once; each is a header and a name of at most NAME_MAX + 1.
    // A burst larger than that takes several reads, all of them made in this one wake.
    alignas(inotify_event) unsigned char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        const InotifyNews news =
            readInotifyNews(std::span(buffer, static_cast<std::size_t>(n)), watch_, awaited_);
        // The folder gone, or a part of its path back: the path is looked up again. A
        // folder that returned may already hold a new file, so that is a change too.
        if (news.watchEnded || (news.entry && !atFolder_)) {
            arm();
            changed = true;
        } else if (news.entry) {
            changed = true;
        }
    }
    if (changed && changed_)
        changed_();
}

}  // namespace lm
