#include "platform/linux/draw/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <utility>

namespace lm {

void unpremultiplyArgb32(std::uint32_t argb, std::uint8_t rgba[4]) {
    const std::uint32_t alpha = argb >> 24;
    rgba[3] = static_cast<std::uint8_t>(alpha);
    // Most of a snapshot is opaque or clear, where no division is needed.
    if (alpha == 255 || alpha == 0) {
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = alpha == 0 ? 0 : static_cast<std::uint8_t>(argb >> (16 - 8 * channel));
        return;
    }
    for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t premultiplied = (argb >> (16 - 8 * channel)) & 0xff;
        // A transparent pixel has no colour; premultiplied values above alpha (which a
        // well-formed surface never holds) are clamped.
        const std::uint32_t straight =
            alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha;
        rgba[channel] = static_cast<std::uint8_t>(straight > 255 ? 255 : straight);
    }
}

namespace {

// zlib's effort, 0-9.
constexpr int kCompressionLevel = 2;

// Where libpng's output goes. A failed append is remembered and raised as a libpng error
// after the catch, so no jump ever leaves a C++ handler.
struct PngSink {
    std::vector<std::uint8_t> bytes;
};

void appendPngBytes(png_structp png, png_bytep data, std::size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// libpng reports errors by jumping back to the setjmp below; nothing in this frame has a
// destructor, and `row` and `sink` belong to the caller.
bool encodeRows(png_structp png, png_infop info, PngSink& sink, const unsigned char* pixels,
                int width, int height, int stride, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &sink, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The HUD is large flat areas and antialiased text: trying every row filter and zlib's
    // default effort cost most of a snapshot's time for a file a few per cent smaller.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, source + x * 4, sizeof argb);
            unpremultiplyArgb32(argb, row + x * 4);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

bool writePng(PngSink& sink, const unsigned char* pixels, int width, int height, int stride,
              std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const bool written =
        info && encodeRows(png, info, sink, pixels, width, height, stride, row);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeArgb32Png(const unsigned char* pixels, int width,
                                                         int height, int stride) {
    if (width <= 0 || height <= 0 || stride < width * 4) {
        return std::nullopt;
    }
    PngSink sink;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    if (!writePng(sink, pixels, width, height, stride, row.data()))
        return std::nullopt;
    return std::move(sink.bytes);
}

}  // namespace lm
