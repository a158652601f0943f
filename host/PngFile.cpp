/*
 * Writes and reads whole RGB images with libpng's simplified API, in which a zeroed png_image
 * carries the size, the format and any error text between calls.
 */
#include "host/PngFile.h"

#include <png.h>

#include <cstring>
#include <utility>

namespace vqhost {

bool WriteRgbPng(std::string const& path, int width, int height, uint8_t const* pixels, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows packed without padding, width * 3 bytes each.
    if (!png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}

bool ReadRgbPng(std::string const& path, int& width, int& height, std::vector<uint8_t>& pixels, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    // Set after the header is read and before the size is computed, since PNG_IMAGE_SIZE depends
    // on it: 100 by 50 pixels need 15000 bytes.
    png.format = PNG_FORMAT_RGB;
    // The zeros matter for files with transparency: with no background given, libpng composites
    // onto the buffer, so clear pixels come out black.
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, read.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    pixels = std::move(read);
    return true;
}

}  // namespace vqhost
