#pragma once

#include <string>

namespace lm {

// The reason for a failed system call, in German whatever the locale: strerror() follows
// LC_MESSAGES and says it in English under C, and the program speaks German everywhere.
// Numbers without a text of their own give "Systemfehler N".
std::string systemErrorText(int error);

}  // namespace lm
