#include "platform/linux/desktop/DesktopEntry.h"

namespace lm {

std::string quoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    out += '"';
    return out;
}

std::optional<std::string> execProgram(std::string_view exec) {
    std::size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t'))
        ++i;
    if (i == exec.size())
        return std::nullopt;
    std::string out;
    auto takePercent = [&](std::size_t& j) {
        // "%%" is a literal percent sign; a lone field code is kept as written.
        out += '%';
        if (j + 1 < exec.size() && exec[j + 1] == '%')
            ++j;
    };
    if (exec[i] == '"') {
        for (std::size_t j = i + 1; j < exec.size(); ++j) {
            char c = exec[j];
            if (c == '"')
                return out;
            if (c == '\\' && j + 1 < exec.size()) {
                char n = exec[j + 1];
                if (n == '"' || n == '`' || n == '$' || n == '\\') {
                    out += n;
                    ++j;
                    continue;
                }
            }
            if (c == '%') {
                takePercent(j);
                continue;
            }
            out += c;
        }
        return std::nullopt;
    }
    for (std::size_t j = i; j < exec.size() && exec[j] != ' ' && exec[j] != '\t'; ++j) {
        if (exec[j] == '%')
            takePercent(j);
        else
            out += exec[j];
    }
    return out;
}

}  // namespace lm
