#include "sampling/Utf8.h"

#include <cstdint>

namespace lm::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `s`, 0 when the first byte starts none.
std::size_t wellFormedLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (lead == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n)
        return 0;
    if (byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return n;
}

// The code point of a well-formed sequence of `n` bytes.
char32_t decode(std::string_view s, std::size_t n) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i])); };
    if (n == 1)
        return byte(0);
    char32_t c = byte(0) & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

// Characters that move the cursor, end the line or reorder what follows on screen.
bool breaksTheLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printableLine(std::string_view bytes, std::size_t maxCharacters) {
    constexpr std::string_view kEllipsis = "\u2026";
    std::string out;
    std::size_t characters = 0;
    std::size_t beforeLast = 0;  // the size of `out` before its last character
    bool spacePending = false;
    const auto append = [&](std::string_view character) {
        if (characters == maxCharacters)
            return false;
        beforeLast = out.size();
        out.append(character);
        ++characters;
        return true;
    };
    while (!bytes.empty()) {
        std::size_t n = wellFormedLength(bytes);
        std::string_view character = kReplacement;
        if (n == 0) {
            n = 1;
        } else if (const char32_t c = decode(bytes, n); c == U' ' || breaksTheLine(c)) {
            spacePending = !out.empty();
            bytes.remove_prefix(n);
            continue;
        } else {
            character = bytes.substr(0, n);
        }
        bytes.remove_prefix(n);
        if ((spacePending && !append(" ")) || !append(character)) {
            // Too long: the last character that fitted gives way to the ellipsis.
            if (maxCharacters == 0)
                return out;
            out.resize(beforeLast);
            if (!out.empty() && out.back() == ' ')
                out.pop_back();
            out.append(kEllipsis);
            return out;
        }
        spacePending = false;
    }
    return out;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t n = wellFormedLength(bytes);
        if (n == 0) {
            out.append(kReplacement);
            n = 1;
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

}  // namespace lm::text
