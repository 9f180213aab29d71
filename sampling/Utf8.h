#pragma once

#include <string>
#include <string_view>

namespace lm::text {

// The bytes as valid UTF-8: every byte that does not belong to a well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included) becomes U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes);

}  // namespace lm::text
