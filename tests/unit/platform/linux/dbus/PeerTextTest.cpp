#include <gtest/gtest.h>

#include <string>

#include "platform/linux/dbus/PeerText.h"

namespace lm {
namespace {

// A peer's text in a diagnostic: one line, no terminal escapes, bounded, still UTF-8.
TEST(PeerTextLine, MakesAPeersTextOneBoundedLine) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"No such interface", 200, "No such interface"},
        {"two\nlines\r\n", 200, "two lines"},
        {"\x1b[2J\x1b]0;title\x07" "cleared", 200, "[2J ]0;title cleared"},
        {"tab\there\x7f and\u0085 C1", 200, "tab here and C1"},
        {"  \n padded \t ", 200, "padded"},
        {"bad \xFF byte", 200, "bad \uFFFD byte"},
        {"\u00e4\u00f6\u00fc", 200, "\u00e4\u00f6\u00fc"},
        {std::string(5000, 'x'), 10, "xxxxxxx\u2026"},
        // Cut between characters, never inside one.
        {"\u00e4\u00e4\u00e4\u00e4\u00e4", 8, "\u00e4\u00e4\u2026"},
        {"exactly10!", 10, "exactly10!"},
        {"", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peerTextLine(c.in, c.max), c.out) << c.in.substr(0, 40);
}

}  // namespace
}  // namespace lm
