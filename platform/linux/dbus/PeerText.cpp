/*
 * Flattens text to one line in a single pass over repaired UTF-8, then shortens the result if it
 * exceeds the byte limit.
 */
#include "platform/linux/dbus/PeerText.h"

#include <glib.h>

#include <utility>

#include "platform/linux/GLibHandles.h"

namespace lm {

std::string peerTextLine(std::string_view text, std::size_t maxBytes) {
    constexpr std::string_view kEllipsis = "\u2026";
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    std::string line;
    bool blank = false;
    for (const gchar* p = valid.get(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || g_unichar_isspace(c)) {
            // Only noted here and written before the next visible character, so leading and
            // trailing runs leave nothing.
            blank = !line.empty();
            continue;
        }
        if (std::exchange(blank, false))
            line += ' ';
        line.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    if (line.size() <= maxBytes)
        return line;
    // Cut at a character boundary that leaves room for the ellipsis.
    std::size_t cut = maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
    // line[cut] is the first byte dropped; a continuation byte (10xxxxxx) there means a split
    // character. For 200 bytes the search starts at 197.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.resize(cut);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + std::string(kEllipsis);
}

}  // namespace lm
