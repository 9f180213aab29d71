#include <gtest/gtest.h>

#include "sampling/Utf8.h"

namespace lm::text {
namespace {

TEST(ReplaceInvalidUtf8, KeepsWellFormedAndReplacesTheRest) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Apple M2 Pro", "Apple M2 Pro"},
        {"\u00B7\u2013\U0001F600", "\u00B7\u2013\U0001F600"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong slash
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"x\xE2\x82", "x\uFFFD\uFFFD"},                    // cut off at the end
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceInvalidUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lm::text
