#pragma once

#include <ostream>
#include <streambuf>

namespace lm::test {

// An output stream whose every write fails, as standard output does on a full disk or a
// pipe whose reader has gone.
class FullStream : public std::ostream {
  public:
    FullStream() : std::ostream(&buffer_) {}

  private:
    struct Refusing : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
    };
    Refusing buffer_;
};

}  // namespace lm::test
