#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/linux/x11/XConnection.h"

extern char** environ;

namespace lm::test {

// A private X server (Xvfb, no compositing manager) for the tests that must see what the
// server did with our requests. It takes the first free display number itself and says
// which once it accepts connections; a server that does not start leaves display() empty.
class XvfbServer {
  public:
    XvfbServer() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's copy of the write end, under a number of its own without CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"),         const_cast<char*>("-screen"),
                        const_cast<char*>("0"),         const_cast<char*>("1280x800x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        // A deadline for a server that hangs; the number comes as soon as it is up.
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~XvfbServer() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

    // A connection of the test's own; null when it cannot be opened.
    std::unique_ptr<XConnection> connect() const {
        std::string error;
        return XConnection::open(display_.c_str(), error, nullptr);
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace lm::test
