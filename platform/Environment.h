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

// Where diagnostic lines go; each call is one write of the given bytes.
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

TextSink& standardError();

}  // namespace lm
