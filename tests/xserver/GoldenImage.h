// Golden images: read an area of a window or pixmap back as RGB and compare
// it exactly with a small committed PNG.
//
// On a mismatch the actual image is written under the build tree
// (VQ_GOLDEN_OUTPUT_DIR, named after the golden file) so that it can be looked
// at. With VQ_UPDATE_GOLDENS=1 in the environment the comparison writes the
// actual image over the golden file instead and passes: scripts/make-goldens.sh
// reruns the tests labelled "golden" that way.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vqtest {

// Rows top to bottom, three bytes (red, green, blue) per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    RgbImage() = default;
    RgbImage(int width, int height);
    // The pixel at (x, y) as 0xRRGGBB.
    unsigned long At(int x, int y) const;
    void Set(int x, int y, unsigned long rgb);
};

// Reads (x, y, width, height) of drawable with XGetImage and converts each
// pixel through visual and colormap (null / 0: the default screen's, right
// for pixmaps and for windows of the default visual). An empty image when the
// read fails.
RgbImage ReadDrawable(Display* display, Drawable drawable, int x, int y, int width, int height,
                      Visual* visual = nullptr, Colormap colormap = 0);

// 8-bit RGB PNG files through libpng. False (and a reason in error) on failure.
bool ReadPng(std::string const& path, RgbImage* image, std::string* error);
bool WritePng(std::string const& path, RgbImage const& image, std::string* error);

// True when regenerating (VQ_UPDATE_GOLDENS=1).
bool UpdatingGoldens();

// Compares actual with the PNG at goldenPath (normally under the test
// folder's fixtures): same size and every pixel equal.
::testing::AssertionResult MatchesGolden(RgbImage const& actual, std::string const& goldenPath);

}  // namespace vqtest
