/*
 * Captures X drawables as packed 8-bit RGB images and compares them with PNG files, pixel for
 * pixel and without tolerance. ReadDrawable supplies the image and MatchesGolden judges it; in
 * update mode it writes the golden instead of comparing. A failed capture yields an empty image,
 * which MatchesGolden rejects before anything else, so it cannot replace a golden. On a mismatch
 * the actual image is saved under the golden's file name in the output directory, and the
 * assertion message says where.
 */
#include "GoldenImage.h"

#include "host/PixelColours.h"
#include "host/PngFile.h"

#include <X11/Xutil.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <utility>

#ifndef VQ_GOLDEN_OUTPUT_DIR
// Without a directory from the build, mismatching images land in the working directory.
#define VQ_GOLDEN_OUTPUT_DIR "."
#endif

namespace vqtest {

// Three bytes per pixel, all black at first. The casts come before the multiplication so that the
// product is computed in size_t rather than int.
RgbImage::RgbImage(int width, int height)
    : width(width), height(height), pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0)
{
}

// Packs a pixel as 0xRRGGBB. The point must lie inside the image: with width 10, (2, 1) is pixel
// 12 and starts at byte 36.
unsigned long RgbImage::At(int x, int y) const
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (static_cast<unsigned long>(pixels[i]) << 16) | (static_cast<unsigned long>(pixels[i + 1]) << 8) |
        pixels[i + 2];
}

// Takes the layout that At returns: 0x123456 is stored as 0x12, 0x34, 0x56, and bits above the
// lowest 24 are dropped.
void RgbImage::Set(int x, int y, unsigned long rgb)
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    pixels[i] = static_cast<unsigned char>(rgb >> 16);
    pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
    pixels[i + 2] = static_cast<unsigned char>(rgb);
}

namespace {

// "a/b.png" gives "b.png"; a path without a slash comes back whole.
std::string BaseName(std::string const& path)
{
    size_t const slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result is ignored because the directory usually exists already. Only the last level is
// created, and any real failure shows up when the image is written.
void MakeDirectory(std::string const& path) { mkdir(path.c_str(), 0755); }

}  // namespace

RgbImage ReadDrawable(Display* display, Drawable drawable, int x, int y, int width, int height, Visual* visual,
                      Colormap colormap)
{
    if (!display || !drawable || width <= 0 || height <= 0) return RgbImage();
    int const screen = DefaultScreen(display);
    // The defaults suit drawables that use the screen's own visual; for another visual the caller
    // has to pass it with its colormap, or the pixel values are decoded wrongly.
    if (!visual) visual = DefaultVisual(display, screen);
    if (!colormap) colormap = DefaultColormap(display, screen);
    // The rectangle must lie within the drawable, otherwise the server answers with a BadMatch
    // error.
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (!image) return RgbImage();
    RgbImage result(width, height);
    vqhost::PixelColours colours(display, visual, colormap);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column)
            result.Set(column, row, colours.Rgb(XGetPixel(image, column, row)));
    }
    XDestroyImage(image);
    return result;
}

bool ReadPng(std::string const& path, RgbImage* image, std::string* error)
{
    // Decoding goes into a local image, so the caller's image is untouched on failure. The error
    // pointer may be null, the image pointer may not.
    RgbImage read;
    std::string reason;
    if (!vqhost::ReadRgbPng(path, read.width, read.height, read.pixels, reason)) {
        if (error) *error = reason;
        return false;
    }
    *image = std::move(read);
    return true;
}

bool WritePng(std::string const& path, RgbImage const& image, std::string* error)
{
    std::string reason;
    if (!vqhost::WriteRgbPng(path, image.width, image.height, image.pixels.data(), reason)) {
        if (error) *error = reason;
        return false;
    }
    return true;
}

bool UpdatingGoldens()
{
    // Only the exact value "1" switches updating on; unset, empty or "true" all mean comparing.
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
    // The sizes are compared before the pixels because the loop below reads both images with the
    // same coordinates.
    if (!ReadPng(goldenPath, &golden, &error)) {
        problem << "cannot read golden image " << goldenPath << ": " << error;
    } else if (golden.width != actual.width || golden.height != actual.height) {
        problem << "size " << actual.width << "x" << actual.height << " differs from the golden " << golden.width << "x"
                << golden.height << " of " << goldenPath;
    } else if (golden.pixels != actual.pixels) {
        int differing = 0;
        int firstX = -1;
        int firstY = -1;
        // Rows run from the top and columns from the left, so the first difference is the leftmost
        // one in the topmost differing row. Equal sizes with unequal bytes guarantee at least one.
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
    // Only mismatches and unreadable goldens get this far. Goldens of the same file name in
    // different directories share one output file, and the later one replaces the earlier.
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
