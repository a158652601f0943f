// The editor's artwork, compiled in as XPM images (an array of C strings:
// the header "width height colours characters-per-pixel", the colour lines,
// one line per pixel row). scripts/make-artwork.py writes them.
#pragma once

namespace vorn::images {

extern char const* const text_logo[];  // 12 x 121, vertical title strip
extern char const* const text_copy[];  // 130 x 20, caption line
extern char const* const text_stein[];  // 13 x 119, vertical notice strip
extern char const* const cursor_arrow_AND[];  // 24 x 24, mask of the arrow cursor
extern char const* const cursor_arrow_XOR[];  // 24 x 24, image of the arrow cursor

}  // namespace vorn::images
