#pragma once

#include <optional>
#include <string>

#include "platform/Result.h"

namespace lm::test {

// The reason a Result failed, or nothing when it succeeded: comparable in one EXPECT_EQ,
// and a failure prints its reason.
template <typename T>
std::optional<std::string> failureOf(const Result<T>& result) {
    if (result.ok())
        return std::nullopt;
    return result.error();
}

}  // namespace lm::test
