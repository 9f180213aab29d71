#pragma once

#include <string>
#include <string_view>

namespace lm::text {

// The bytes as valid UTF-8: every byte that does not belong to a well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included) becomes U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes);

// Text from another process made fit for one line of a terminal: invalid bytes become
// U+FFFD; control characters (C0, DEL, C1), line and paragraph separators and the marks
// that reorder text on screen become spaces; runs of spaces shrink to one and none is left
// at either end; more than `maxCharacters` characters end in "…" within that count. An
// escape sequence loses its ESC and so shows as plain text instead of acting on the terminal.
std::string printableLine(std::string_view bytes, std::size_t maxCharacters);

}  // namespace lm::text
