#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Environment.h"

namespace lm {
namespace {

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> get(const char* name) const override {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        return std::string(value);
    }
};

// Straight to the descriptor, unbuffered: nothing is left in a buffer when a mode ends
// with exit(), and a failed write is seen by the line that made it.
class DescriptorSink final : public TextSink {
  public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    bool write(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_;
};

}  // namespace

const Environment& processEnvironment() {
    static const ProcessEnvironment env;
    return env;
}

TextSink& standardOutput() {
    static DescriptorSink sink(STDOUT_FILENO);
    return sink;
}

TextSink& standardError() {
    static DescriptorSink sink(STDERR_FILENO);
    return sink;
}

}  // namespace lm
