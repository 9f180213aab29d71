#include "sampling/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace lm::text {

std::string fixed(double value, int decimals) {
    // Large enough for any double in fixed notation with up to 20 decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

std::string fixedComma(double value, int decimals) {
    std::string s = fixed(value, decimals);
    for (char& c : s) {
        if (c == '.') c = ',';
    }
    return s;
}

std::string shortest(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (std::isfinite(value) && s.find('.') == std::string::npos) s += ".0";
    return s;
}

long long roundHalfAway(double value) {
    if (!std::isfinite(value)) return 0;
    return std::llround(value);
}

bool parseDouble(std::string_view text, double& out) {
    if (text.empty()) return false;
    switch (text.front()) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
            return false;
        default:
            break;
    }
    // strtod_l on a C locale object: a point is the separator whatever setlocale() chose.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::string copy(text);
    char* end = nullptr;
    double v = strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size() || end == copy.c_str()) return false;
    out = v;
    return true;
}

namespace {
// Length in bytes of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}
}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        units += (n == 4) ? 2 : 1;
        i += n;
    }
    return units;
}

std::string fitUtf16(std::string_view utf8, std::size_t width) {
    std::string out;
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::size_t u = (n == 4) ? 2 : 1;
        if (units + u > width) break;
        out.append(utf8.substr(i, n));
        units += u;
        i += n;
    }
    out.append(width - units, ' ');
    return out;
}

}  // namespace lm::text
