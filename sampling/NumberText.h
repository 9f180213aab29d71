#pragma once

#include <string>
#include <string_view>

// Locale-independent number texts. GTK calls setlocale(), so printf-family formatting of
// doubles could write a comma where a point is promised; std::to_chars never does.
namespace lm::text {

// The value as printf("%.<decimals>f") writes it in the C locale (same rounding).
std::string fixed(double value, int decimals);

// fixed() with every "." replaced by "," — the form every number shown to the user takes.
std::string fixedComma(double value, int decimals);

// The shortest text that reads back to the same double, with at least one digit after the
// point (32.0, 200.5, -0.25, 1e+20 stays as to_chars writes it).
std::string shortest(double value);

// Rounds to the nearest integer with halves away from zero.
long long roundHalfAway(double value);

// Parses the whole text as one floating-point number as strtod reads it in the C locale.
// Empty text, a leading blank or anything left over does not parse.
bool parseDouble(std::string_view text, double& out);

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t utf16Length(std::string_view utf8);

// The text brought to exactly `width` UTF-16 code units: padded with spaces on the right,
// or cut after the width-th unit.
std::string fitUtf16(std::string_view utf8, std::size_t width);

}  // namespace lm::text
