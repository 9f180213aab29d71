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

class StandardErrorSink final : public TextSink {
  public:
    void write(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
};

}  // namespace

const Environment& processEnvironment() {
    static const ProcessEnvironment env;
    return env;
}

TextSink& standardError() {
    static StandardErrorSink sink;
    return sink;
}

}  // namespace lm
