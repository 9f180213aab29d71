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

TEST(PrintableLine, OneLineWithoutControlsAndWithinItsLength) {
    struct Case {
        const char* name;
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"plain", "No such method", 80, "No such method"},
        {"escape sequences lose their ESC", "\x1b[31mrot\x1b[0m\x1b]0;title\x07", 80,
         "[31mrot [0m ]0;title"},
        {"lines become one", "one\r\ntwo\n\n\tthree\n", 80, "one two three"},
        {"spaces shrink and are trimmed", "  a   b  ", 80, "a b"},
        {"C1 controls and DEL", "a\u0085b\u009bc\x7f" "d", 80, "a b c d"},
        {"separators and reordering marks", "a\u2028b\u202Ec\u2067d\u200Fe", 80, "a b c d e"},
        {"invalid bytes", "a\xFF\xC0", 80, "a\uFFFD\uFFFD"},
        {"letters beyond ASCII stay", "\u00e4\u2013\U0001F600", 80, "\u00e4\u2013\U0001F600"},
        {"exactly full", "abcde", 5, "abcde"},
        {"cut with an ellipsis", "abcdef", 5, "abcd\u2026"},
        {"cut counts characters, not bytes", "\u00e4\u00f6\u00fc\u00df\u00c4\u00d6", 5,
         "\u00e4\u00f6\u00fc\u00df\u2026"},
        {"no space before the ellipsis", "abc def", 5, "abc\u2026"},
        {"only controls", "\x1b\n\t", 80, ""},
        {"nothing fits", "abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printableLine(c.in, c.max), c.out) << c.name;

    // A peer's error text of any length stays one bounded line.
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "Zeile\n\x1b[2J";
    const std::string line = printableLine(flood, 200);
    EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos);
    EXPECT_EQ(line.size(), 199 + std::string("\u2026").size());
}

}  // namespace
}  // namespace lm::text
