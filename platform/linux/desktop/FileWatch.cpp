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
// The folder itself removed or moved away (the watch ends), or events lost.
constexpr std::uint32_t kEverythingEvents = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF |
                                            IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

bool inotifyEventsTouch(std::span<const unsigned char> events, std::string_view name) {
    constexpr std::size_t header = sizeof(inotify_event);
    std::size_t at = 0;
    while (events.size() - at >= header) {
        inotify_event event;
        std::memcpy(&event, events.data() + at, header);
        if (event.len > events.size() - at - header)
            return false;
        const auto* text = reinterpret_cast<const char*>(events.data() + at + header);
        // The name is padded with NULs to the record's length.
        const std::string_view entry(text, strnlen(text, event.len));
        if ((event.mask & kEverythingEvents) != 0)
            return true;
        if ((event.mask & kEntryEvents) != 0 && entry == name)
            return true;
        at += header + event.len;
    }
    return false;
}

std::unique_ptr<FileWatch> FileWatch::start(const std::string& folder, std::string name,
                                            std::function<void()> changed) {
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) {
        g_debug("%s not watched: inotify: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (inotify_add_watch(fd.get(), folder.c_str(),
                          kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        g_debug("%s not watched: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<FileWatch>(
        new FileWatch(std::move(fd), std::move(name), std::move(changed)));
}

FileWatch::FileWatch(UniqueFd fd, std::string name, std::function<void()> changed)
    : fd_(std::move(fd)), name_(std::move(name)), changed_(std::move(changed)) {
    source_ = attachEventSource("file watch", G_PRIORITY_DEFAULT, {{}, {}, [this] { readEvents(); }},
                                nullptr, fd_.get());
}

void FileWatch::readEvents() {
    // Room for many events at once; each is a header and a name of at most NAME_MAX + 1.
    alignas(inotify_event) unsigned char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool touched = false;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        touched = inotifyEventsTouch(std::span(buffer, static_cast<std::size_t>(n)), name_) ||
                  touched;
    }
    if (touched && changed_)
        changed_();
}

}  // namespace lm
