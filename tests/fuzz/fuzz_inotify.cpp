// Feeds arbitrary bytes to the reader of inotify event buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/desktop/FileWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so reading one byte too far is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    (void)lm::readInotifyNews(bytes, 1, "settings.ini");
    (void)lm::readInotifyNews(bytes, -1, "");
    return 0;
}
