#include "GoldenImage.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/stat.h>

#ifndef VQ_GOLDEN_OUTPUT_DIR
#define VQ_GOLDEN_OUTPUT_DIR "."
#endif

namespace vqtest {

RgbImage::RgbImage(int width, int height)
    : width(width), height(height), pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0)
{
}

unsigned long RgbImage::At(int x, int y) const
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (static_cast<unsigned long>(pixels[i]) << 16) | (static_cast<unsigned long>(pixels[i + 1]) << 8) |
        pixels[i + 2];
}

void RgbImage::Set(int x, int y, unsigned long rgb)
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    pixels[i] = static_cast<unsigned char>(rgb >> 16);
    pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
    pixels[i + 2] = static_cast<unsigned char>(rgb);
}

namespace {

// One channel of a true-colour pixel, scaled to 8 bits.
unsigned long Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long const max = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / max;
}

// Pixel values to RGB: by the masks of a true- or direct-colour visual, else
// by asking the server for each colormap cell once.
class PixelConverter {
public:
    PixelConverter(Display* display, Visual* visual, Colormap colormap)
        : display(display), visual(visual), colormap(colormap)
    {
    }

    unsigned long Rgb(unsigned long pixel)
    {
        if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
            return (Channel(pixel, visual->red_mask) << 16) | (Channel(pixel, visual->green_mask) << 8) |
                Channel(pixel, visual->blue_mask);
        }
        auto found = cells.find(pixel);
        if (found != cells.end()) return found->second;
        XColor colour{};
        colour.pixel = pixel;
        XQueryColor(display, colormap, &colour);
        unsigned long const rgb = (static_cast<unsigned long>(colour.red >> 8) << 16) |
            (static_cast<unsigned long>(colour.green >> 8) << 8) | (colour.blue >> 8);
        cells[pixel] = rgb;
        return rgb;
    }

private:
    Display* display;
    Visual* visual;
    Colormap colormap;
    std::map<unsigned long, unsigned long> cells;
};

std::string BaseName(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void MakeDirectory(std::string const& path) { mkdir(path.c_str(), 0755); }

}  // namespace

RgbImage ReadDrawable(Display* display, Drawable drawable, int x, int y, int width, int height, Visual* visual,
                      Colormap colormap)
{
    if (!display || !drawable || width <= 0 || height <= 0) return RgbImage();
    int const screen = DefaultScreen(display);
    if (!visual) visual = DefaultVisual(display, screen);
    if (!colormap) colormap = DefaultColormap(display, screen);
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (!image) return RgbImage();
    RgbImage result(width, height);
    PixelConverter converter(display, visual, colormap);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            result.Set(column, row, converter.Rgb(XGetPixel(image, column, row)));
    }
    XDestroyImage(image);
    return result;
}

bool ReadPng(std::string const& path, RgbImage* image, std::string* error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    RgbImage read(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, read.pixels.data(), 0, nullptr)) {
        if (error) *error = png.message;
        png_image_free(&png);
        return false;
    }
    *image = std::move(read);
    return true;
}

bool WritePng(std::string const& path, RgbImage const& image, std::string* error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        if (error) *error = png.message;
        return false;
    }
    return true;
}

bool UpdatingGoldens()
{
    char const* value = std::getenv("VQ_UPDATE_GOLDENS");
    return value && std::strcmp(value, "1") == 0;
}

::testing::AssertionResult MatchesGolden(RgbImage const& actual, std::string const& goldenPath)
{
    if (actual.width <= 0 || actual.height <= 0)
        return ::testing::AssertionFailure() << "no image was read back for " << goldenPath;
    std::string error;
    if (UpdatingGoldens()) {
        if (!WritePng(goldenPath, actual, &error))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath << ": " << error;
        std::printf("Updated golden image %s\n", goldenPath.c_str());
        return ::testing::AssertionSuccess();
    }
    RgbImage golden;
    std::ostringstream problem;
    if (!ReadPng(goldenPath, &golden, &error)) {
        problem << "cannot read golden image " << goldenPath << ": " << error;
    } else if (golden.width != actual.width || golden.height != actual.height) {
        problem << "size " << actual.width << "x" << actual.height << " differs from the golden " << golden.width << "x"
                << golden.height << " of " << goldenPath;
    } else if (golden.pixels != actual.pixels) {
        int differing = 0;
        int firstX = -1;
        int firstY = -1;
        for (int y = 0; y < actual.height; ++y) {
            for (int x = 0; x < actual.width; ++x) {
                if (actual.At(x, y) == golden.At(x, y)) continue;
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
        problem << differing << " pixels differ from " << goldenPath << ", the first at (" << firstX << ", " << firstY
                << "): 0x" << std::hex << actual.At(firstX, firstY) << " instead of 0x" << golden.At(firstX, firstY)
                << std::dec;
    } else {
        return ::testing::AssertionSuccess();
    }
    MakeDirectory(VQ_GOLDEN_OUTPUT_DIR);
    std::string const written = std::string(VQ_GOLDEN_OUTPUT_DIR) + "/" + BaseName(goldenPath);
    if (WritePng(written, actual, &error)) {
        problem << "; the actual image is " << written;
    } else {
        problem << "; the actual image could not be written to " << written << ": " << error;
    }
    problem << " (bash scripts/make-goldens.sh regenerates the golden images)";
    return ::testing::AssertionFailure() << problem.str();
}

}  // namespace vqtest
