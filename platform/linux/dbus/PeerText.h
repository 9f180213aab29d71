#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lm {

// Text a bus peer chose (an error message, a portal's answer), made fit for one line of a
// diagnostic: valid UTF-8, every run of control characters (line breaks and terminal escapes
// included) and blanks one space, none at either end, and at most `maxBytes` bytes, cut
// between characters and ended by "…" when it was longer.
std::string peerTextLine(std::string_view text, std::size_t maxBytes = 200);

}  // namespace lm
