/*
 * Converts a surface to packed RGB rows and encodes them with libpng. writePng owns the buffers
 * and the file and calls writeRows only to encode, so that a jump out of libpng skips no
 * destructor. The row pointers lead into the pixel buffer, which must outlive that call.
 */
#include "platform/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace services {

namespace {

// Kept free of objects with destructors: libpng reports errors by longjmp.
bool writeRows(std::FILE* file, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below comes back here with a non-zero value. Neither pointer
    // changes after this point, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const Surface& surface, const char* path) {
    if (path == nullptr || surface.width <= 0 || surface.height <= 0) return false;
    std::vector<png_byte> pixels(static_cast<std::size_t>(surface.width) * surface.height * 3);
    std::vector<png_bytep> rows(static_cast<std::size_t>(surface.height));
    for (int y = 0; y < surface.height; ++y) {
        png_bytep row = pixels.data() + static_cast<std::size_t>(y) * surface.width * 3;
        rows[static_cast<std::size_t>(y)] = row;
        for (int x = 0; x < surface.width; ++x) {
            std::uint32_t pixel = surface.at(x, y);
            // A monochrome 1 would come out as nearly black blue, so it is widened to full white
            // first.
            if (surface.monochrome) pixel = pixel != 0 ? 0xFFFFFFu : 0u;
            // Red is the high byte: 0x00112233 is stored as 11, 22, 33.
            row[x * 3] = static_cast<png_byte>(pixel >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(pixel >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(pixel);
        }
    }
    const std::string partial = std::string(path) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = writeRows(file, rows.data(), surface.width, surface.height);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(partial.c_str(), path) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace services
