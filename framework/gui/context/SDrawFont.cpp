/*
 * Turns a size, weight and slant into one or more XLFD names and loads the first one the server
 * has. The number of names RequestedNames returns tells the constructor whether to load a single
 * name or to search downwards through the sizes. Both constructors fill info and fontId through
 * Load; measuring and selecting depend on info alone, so a font that could not be loaded measures
 * 0 and selects nothing.
 */
#include "framework/gui/context/SDrawFont.h"

#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xatom.h>

#include <climits>
#include <cstdio>

namespace vorn::gui::context {

namespace {

// Every core-font server has it; the stand-in for any name it lacks.
char const* const kFallbackFont = "fixed";
char const* const kLastResortFont = "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1";
int const kSmallestSearchedSize = 13;
int const kLargestFixedSize = 7;
int const kLargestSingleHelveticaSize = 12;

std::string Number(int value) { return std::to_string(value); }

std::string FaceName(char const* face, bool bold, bool italic, int pixels)
{
    return std::string("-") + face + "-" + (bold ? "bold-" : "medium-") + (italic ? "i-" : "r-") + "normal" + "--" +
        Number(pixels) + "-*-*-*-*-*-iso8859-1";
}

std::string FixedName(int pixels) { return "-misc-fixed-medium-r-*--" + Number(pixels) + "-*-*-*-*-*-iso8859-1"; }

// The slant is "o" (oblique) here but "i" (italic) in FaceName: XLFD matching treats them as
// different values.
std::string HelveticaName(bool bold, bool italic, int pixels)
{
    return std::string(bold ? "-adobe-helvetica-bold" : "-adobe-helvetica-medium") + (italic ? "-o-*--" : "-r-*--") +
        Number(pixels) + "-*-*-*-*-*-iso8859-1";
}

std::string SearchName(bool bold, int pixels)
{
    return std::string("-adobe-helvetica-") + (bold ? "bold" : "medium") + "-r-normal--" + Number(pixels) +
        "-*-*-*-*-*-iso8859-1";
}

}  // namespace

int SDrawFont::PixelSize(int size)
{
    // In 64 bits, so that no size overflows; the search adds 4 to it.
    long long const pixels = static_cast<long long>(size) + (size >> 2);
    if (pixels < 1) return 1;
    if (pixels > INT_MAX - 4) return INT_MAX - 4;
    return static_cast<int>(pixels);
}

// Size 10 becomes 12 pixels and gives one Helvetica name; size 11 becomes 13 pixels and gives
// trials 17 down to 13 plus the last resort, six names.
std::vector<std::string> SDrawFont::RequestedNames(int size, bool bold, bool italic, char const* face)
{
    int const pixels = PixelSize(size);
    if (face) return {FaceName(face, bold, italic, pixels)};
    if (pixels <= kLargestFixedSize) return {FixedName(pixels)};
    if (pixels <= kLargestSingleHelveticaSize) return {HelveticaName(bold, italic, pixels)};
    std::vector<std::string> names;
    // At least 13 pixels get here, so there are five or more trials and the list can't be mistaken
    // for a single name.
    for (int trial = pixels + 4; trial >= kSmallestSearchedSize; --trial)
        names.push_back(SearchName(bold, trial));
    names.push_back(kLastResortFont);
    return names;
}

SDrawFont::SDrawFont(int size, bool bold, bool italic, bool, char const* face, Display* display)
    : size(size), bold(bold), italic(italic), fontId(0), info(nullptr), display(display ? display : ActiveDisplay())
{
    std::vector<std::string> const names = RequestedNames(size, bold, italic, face);
    if (names.size() == 1) {
        name.Append(names.front().c_str());
        LoadWithFallback(names.front().c_str());
        return;
    }
    // The downward search: the first size the server has wins, and the name
    // keeps the last trial even when the last resort is loaded.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        name.Clear(false).Append(names[i].c_str());
        if (Load(names[i].c_str())) return;
    }
    // The loop above stops before the last name, so that only this one can bring in the fallback
    // and its warning.
    LoadWithFallback(names.back().c_str());
}

SDrawFont::SDrawFont(bool, Display* display)
    : size(10), bold(false), italic(false), fontId(0), info(nullptr), display(display ? display : ActiveDisplay())
{
    LoadDefaultFont();
}

SDrawFont::~SDrawFont()
{
    // Forget clears info, which keeps this request off a closed connection.
    if (info) XFreeFont(display, info);
}

bool SDrawFont::Load(char const* trial)
{
    if (!display) return false;
    // XLoadQueryFont handles a missing name itself: null, and no X error.
    info = XLoadQueryFont(display, trial);
    // A failed trial resets both members, so they describe the latest attempt only.
    fontId = info ? info->fid : 0;
    return info != nullptr;
}

void SDrawFont::LoadWithFallback(char const* requested)
{
    if (!display || Load(requested)) return;
    std::fprintf(stderr, "Warning: font \"%s\" not found, using \"%s\".\n", requested, kFallbackFont);
    // If this fails too, info stays null and the object remains usable with zero metrics.
    Load(kFallbackFont);
}

void SDrawFont::LoadDefaultFont()
{
    if (!display) return;
    // The default GC's font is a GContext id, which SetFont does not accept:
    // load the same font by its name instead.
    GContext const context = XGContextFromGC(DefaultGC(display, DefaultScreen(display)));
    XFontStruct* queried = XQueryFont(display, context);
    unsigned long atom = 0;
    char* fontName = nullptr;
    // The FONT property holds an atom whose name is the font's full name.
    if (queried && XGetFontProperty(queried, XA_FONT, &atom) && atom) fontName = XGetAtomName(display, atom);
    // Frees the queried metrics only; the font itself belongs to the default GC and must not be
    // unloaded.
    if (queried) XFreeFontInfo(nullptr, queried, 1);
    name.Append(fontName ? fontName : kFallbackFont);
    LoadWithFallback(name.GetText());
    if (fontName) XFree(fontName);
}

int SDrawFont::GetAscent() const { return info ? info->ascent : 0; }

int SDrawFont::GetDescent() const { return info ? info->descent : 0; }

int SDrawFont::GetTextWidth(char const* text, int length) const
{
    if (!info || !text || length <= 0) return 0;
    // Computed from the loaded metrics, without a request.
    return XTextWidth(info, text, length);
}

void SDrawFont::ApplyTo(Display* target, GC gc) const
{
    if (!info || !target || !gc) return;
    // A font id is valid only on the server that loaded it, so target must be connected to that
    // server.
    XSetFont(target, gc, info->fid);
}

}  // namespace vorn::gui::context
