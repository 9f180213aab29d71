#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lm {

// Read access to process environment variables (a fake in tests).
class Environment {
  public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const char* name) const = 0;
};

const Environment& processEnvironment();

// Where the program's lines go: a result on standard output, a message on standard error,
// a capture in tests. Each call is one write of the given bytes, so a line never mixes with
// another writer's.
class TextSink {
  public:
    virtual ~TextSink() = default;
    // False when not every byte could be written (a full disk, a pipe whose reader has gone).
    virtual bool write(std::string_view bytes) = 0;
};

TextSink& standardOutput();
TextSink& standardError();

}  // namespace lm
