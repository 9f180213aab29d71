// Feeds arbitrary bytes to the Exec-line reader of autostart entries, and checks that any
// path written with the quoting reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/desktop/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Whatever another program wrote into the entry: read it without reading past it.
    std::optional<std::string> program = lm::execProgram(bytes);
    if (program && program->size() > bytes.size())
        __builtin_trap();

    // Any path (a file name never holds a NUL) survives the round trip exactly.
    if (bytes.find('\0') == std::string::npos) {
        std::optional<std::string> back =
            lm::execProgram(lm::quoteExecArgument(bytes));
        if (!back || *back != bytes)
            __builtin_trap();
    }
    return 0;
}
