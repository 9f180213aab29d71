#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lm {

// One argument of an Exec line, quoted so that it reads back unchanged: inside double
// quotes, with ", `, $ and \ escaped by a backslash, and every % doubled.
std::string quoteExecArgument(std::string_view argument);

// The program of an Exec line (its first argument with quoting and %% undone); nothing
// when the line is empty or a quote is not closed.
std::optional<std::string> execProgram(std::string_view exec);

}  // namespace lm
