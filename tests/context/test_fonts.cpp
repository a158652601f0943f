// Fonts: the names asked for each size, the downward search for large sizes
// and the font the server settles on, the fallback when the server lacks a
// name, and the resources a font holds on the server.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SSharedFonts.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Exercises the font classes against live X servers and checks what they ask for, what the server
// loads and what is left behind. The name tests call static functions and need no connection. The
// loading tests open a connection, build fonts on it, and compare the requested name, the server's
// own name, the metrics and the text on stderr. Tests that need a special font path start their
// own server first and connect to it by name. X errors are gathered in one process-wide counter,
// and the shared-font tests compare FONT resource counts with a number taken before the first
// load.
VQ_PRIVATE_X_SERVER();

using vorn::gui::context::SDrawFont;

namespace {

char const* const kMiscOnlyFontPath = "/usr/share/fonts/X11/misc";
// The standard directories without ":unscaled": the server scales their bitmap
// fonts, so every pixel size exists.
char const* const kScalingFontPath = "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi,/usr/share/fonts/X11/100dpi";

struct DisplayCloser {
    // A unique_ptr skips its deleter for a null pointer, so a failed XOpenDisplay does not end in
    // XCloseDisplay(nullptr). Objects declared after the connection are destroyed before it, which
    // lets fonts free their resources while it is still open.
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An Xlib error handler gets no user pointer, so the count has to live in a global. Two counters
// alive together would share it, and the later one would reset the earlier one's count.
int errorsSeen = 0;
// Xlib ignores the return value. Returning at all is what matters: Xlib's default handler ends the
// process, while this one lets the test go on and report a number.
int CountError(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

// Counts X errors of the connection while it lives; the count is final after XSync.
class ErrorCounter {
public:
    // XSetErrorHandler works for the whole process and returns the handler it replaces, which is
    // kept for the destructor. An error caused by an earlier request but read after this point is
    // counted too, so a test must sync first if it wants those left out.
    explicit ErrorCounter(Display* display) : display(display), previous(XSetErrorHandler(CountError))
    {
        errorsSeen = 0;
    }
    // Errors not yet read at this point go to the restored handler, so Count() belongs after the
    // last request of a test.
    ~ErrorCounter() { XSetErrorHandler(previous); }
    int Count()
    {
        // Requests are buffered and their errors arrive later. The round trip makes the server
        // answer everything sent so far before the number is read; False keeps queued events.
        XSync(display, False);
        return errorsSeen;
    }

private:
    Display* display;
    int (*previous)(Display*, XErrorEvent*);
};

// The full XLFD name the server reports for the loaded font, lower case.
std::string LoadedName(Display* display, SDrawFont const& font)
{
    unsigned long atom = 0;
    // A font without a face, or a face without a FONT property, gives an empty string, which then
    // fails the comparison in the caller. The cast is needed because Xlib takes a non-const
    // XFontStruct pointer though it just reads it here.
    if (!font.GetInfo() || !XGetFontProperty(const_cast<XFontStruct*>(font.GetInfo()), XA_FONT, &atom)) return "";
    // The property value is an atom, so its text needs a second request. Xlib allocates the text,
    // hence the copy into a string before XFree.
    char* text = XGetAtomName(display, atom);
    std::string name = text ? text : "";
    if (text) XFree(text);
    // The cast to unsigned char keeps tolower defined for bytes above 127, which are negative
    // where char is signed.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Builds one trial name of the downward search: Search("medium", 20) gives
// "-adobe-helvetica-medium-r-normal--20-" followed by the wildcards. The slant is fixed to r, as
// the search does not vary it.
std::string Search(char const* weight, int pixels)
{
    return std::string("-adobe-helvetica-") + weight + "-r-normal--" + std::to_string(pixels) + "-*-*-*-*-*-iso8859-1";
}

}  // namespace

// Each of these sizes yields exactly one name. The pixel field is size * 5 / 4 rounded down, so 6
// gives 7 and 10 gives 12, with 1 as the lower limit for 0 and -8. Without a face, sizes up to 6
// use misc-fixed and ignore bold and italic, while 7 to 10 use helvetica with o for italic. A
// given face replaces the family, and the lucida row shows that its italic letter is i.
TEST(FontNames, EachSizeAsksForItsName)
{
    struct Case {
        int size;
        bool bold;
        bool italic;
        char const* face;
        std::vector<std::string> names;
    } const cases[] = {
        {5, false, false, nullptr, {"-misc-fixed-medium-r-*--6-*-*-*-*-*-iso8859-1"}},
        {6, true, true, nullptr, {"-misc-fixed-medium-r-*--7-*-*-*-*-*-iso8859-1"}},
        {7, false, false, nullptr, {"-adobe-helvetica-medium-r-*--8-*-*-*-*-*-iso8859-1"}},
        {8, false, false, nullptr, {"-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1"}},
        {10, false, false, nullptr, {"-adobe-helvetica-medium-r-*--12-*-*-*-*-*-iso8859-1"}},
        {10, true, false, nullptr, {"-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1"}},
        {10, false, true, nullptr, {"-adobe-helvetica-medium-o-*--12-*-*-*-*-*-iso8859-1"}},
        {10, true, true, nullptr, {"-adobe-helvetica-bold-o-*--12-*-*-*-*-*-iso8859-1"}},
        {12, true, false, "adobe-helvetica", {"-adobe-helvetica-bold-r-normal--15-*-*-*-*-*-iso8859-1"}},
        {12, false, true, "b&h-lucida", {"-b&h-lucida-medium-i-normal--15-*-*-*-*-*-iso8859-1"}},
        {0, false, false, nullptr, {"-misc-fixed-medium-r-*--1-*-*-*-*-*-iso8859-1"}},
        {-8, false, false, nullptr, {"-misc-fixed-medium-r-*--1-*-*-*-*-*-iso8859-1"}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SDrawFont::RequestedNames(c.size, c.bold, c.italic, c.face), c.names)
            << c.size << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
}

// The search starts four pixels above the plain conversion: size 14 converts to 17 and starts at
// 21, size 11 converts to 13 and starts at 17. It goes down to 13 inclusive, so size 14 gives nine
// trials and size 11 gives five, each list followed by the last resort.
TEST(FontNames, LargeSizesSearchDownwardsThenTakeTheBoldThirtyFour)
{
    char const* const lastResort = "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1";
    struct Case {
        int size;
        bool bold;
        char const* weight;
        int first;
    } const cases[] = {
        {14, false, "medium", 21}, {14, true, "bold", 21}, {11, false, "medium", 17}, {11, true, "bold", 17}};
    for (Case const& c : cases) {
        std::vector<std::string> expected;
        for (int pixels = c.first; pixels >= 13; --pixels)
            expected.push_back(Search(c.weight, pixels));
        // The last resort is bold even when medium was asked for, so the weight of the case plays
        // no part in this entry.
        expected.push_back(lastResort);
        // Italic is ignored by the search.
        EXPECT_EQ(SDrawFont::RequestedNames(c.size, c.bold, true, nullptr), expected) << c.size;
    }
}

// The fraction is dropped: 7 gives 8.75 and so 8, 11 gives 13.75 and so 13. Zero and negative
// sizes are raised to 1, so a name with a zero or negative pixel field cannot arise from them.
TEST(FontNames, PixelSizeIsAQuarterMoreAndAtLeastOne)
{
    struct Case {
        int size;
        int pixels;
    } const cases[] = {{7, 8}, {8, 10}, {10, 12}, {11, 13}, {14, 17}, {1, 1}, {0, 1}, {-1, 1}, {-100, 1}};
    for (Case const& c : cases)
        EXPECT_EQ(SDrawFont::PixelSize(c.size), c.pixels) << c.size;
}

// Checks both ends of a load: GetName() must be the pattern that was asked for, and the server's
// FONT property must be the exact face that the wildcards matched. A change in the installed font
// files can therefore fail this test without any change in the font class.
TEST(FontLoading, StandardFontsLoadUnderTheirRequestedNames)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    ErrorCounter errors(display.get());
    struct Case {
        int size;
        bool bold;
        bool italic;
        char const* loaded;  // what the server reports, from its font files
    } const cases[] = {
        {5, false, false, "-misc-fixed-medium-r-normal--6-60-75-75-c-40-iso8859-1"},
        {6, true, true, "-misc-fixed-medium-r-normal--7-70-75-75-c-50-iso8859-1"},
        {7, false, false, "-adobe-helvetica-medium-r-normal--8-80-75-75-p-46-iso8859-1"},
        {8, false, false, "-adobe-helvetica-medium-r-normal--10-100-75-75-p-56-iso8859-1"},
        {10, true, false, "-adobe-helvetica-bold-r-normal--12-120-75-75-p-70-iso8859-1"},
        {10, false, true, "-adobe-helvetica-medium-o-normal--12-120-75-75-p-67-iso8859-1"},
    };
    for (Case const& c : cases) {
        SDrawFont const font(c.size, c.bold, c.italic, false, nullptr, display.get());
        EXPECT_EQ(font.GetName(), SDrawFont::RequestedNames(c.size, c.bold, c.italic, nullptr).front()) << c.size;
        // An assertion that stops the test, because the next line reads through this pointer.
        ASSERT_NE(font.GetInfo(), nullptr) << c.size;
        EXPECT_EQ(font.GetFontId(), font.GetInfo()->fid);
        EXPECT_EQ(LoadedName(display.get(), font), c.loaded) << c.size;
        EXPECT_EQ(font.GetSize(), c.size);
        EXPECT_EQ(font.IsBold(), c.bold);
        EXPECT_EQ(font.IsItalic(), c.italic);
    }
    // One count after the loop covers the loads and also the frees, as each font of the loop is
    // destroyed by then.
    EXPECT_EQ(errors.Count(), 0);
}

// The 21-pixel trial fails and the 20-pixel one succeeds, so the stored name is the trial that
// loaded and not the first one asked for.
TEST(FontLoading, SizeFourteenSettlesOnTheTwentyPixelFont)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    ErrorCounter errors(display.get());
    // The capture spans both constructors. The empty text expected afterwards shows that a failed
    // trial is silent as long as a later one loads.
    testing::internal::CaptureStderr();
    SDrawFont const plain(14, false, false, false, nullptr, display.get());
    SDrawFont const bold(14, true, false, false, nullptr, display.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // No 21-pixel helvetica exists; the 100 dpi 14-point one has 20 pixels.
    EXPECT_EQ(plain.GetName(), Search("medium", 20));
    EXPECT_EQ(LoadedName(display.get(), plain), "-adobe-helvetica-medium-r-normal--20-140-100-100-p-100-iso8859-1");
    EXPECT_EQ(bold.GetName(), Search("bold", 20));
    EXPECT_EQ(LoadedName(display.get(), bold), "-adobe-helvetica-bold-r-normal--20-140-100-100-p-105-iso8859-1");
    // The sum is compared, not the two parts, so this holds even if the class divides the line
    // height differently from the XFontStruct.
    EXPECT_EQ(plain.GetAscent() + plain.GetDescent(), plain.GetInfo()->ascent + plain.GetInfo()->descent);
    EXPECT_GT(plain.GetTextWidth("Velvetquench", 12), 0);
    EXPECT_EQ(errors.Count(), 0);
}

// The counterpart of the previous test: where 21 pixels can be scaled, the first trial loads and
// the search goes no further. The same size thus gives 21 pixels here and 20 on a server without
// scaling.
TEST(FontLoading, ScalingServerStopsTheSearchAtItsFirstTrial)
{
    // Declared before the connection, so the connection is closed before the server object is
    // destroyed.
    vqtest::XvfbServer server({}, kScalingFontPath);
    ASSERT_TRUE(server.Running());
    DisplayPtr display(XOpenDisplay(server.Name().c_str()));
    ASSERT_TRUE(display);
    SDrawFont const font(14, false, false, false, nullptr, display.get());
    EXPECT_EQ(font.GetName(), Search("medium", 21));
    ASSERT_NE(font.GetInfo(), nullptr);
    // The prefix up to the pixel size is enough here, since the later fields depend on which
    // bitmap the server chose to scale.
    EXPECT_NE(LoadedName(display.get(), font).find("-adobe-helvetica-medium-r-normal--21-"), std::string::npos);
}

// Size 12 with a given face makes a single 15-pixel request and no downward search. When it fails,
// GetName() still returns the wanted name although another face is loaded, so callers cannot tell
// from the name that a fallback took place.
TEST(FontLoading, MissingFaceFallsBackToFixedKeepingItsName)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    ErrorCounter errors(display.get());
    // No 15-pixel helvetica in the 75 or 100 dpi fonts.
    char const* const wanted = "-adobe-helvetica-bold-r-normal--15-*-*-*-*-*-iso8859-1";
    testing::internal::CaptureStderr();
    SDrawFont const font(12, true, false, false, "adobe-helvetica", display.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Warning: font \"") + wanted + "\" not found, using \"fixed\".\n");
    EXPECT_STREQ(font.GetName(), wanted);
    ASSERT_NE(font.GetInfo(), nullptr);
    // "fixed" is an alias, so the server reports the full name of the misc font behind it; the
    // test looks for the family and leaves the rest open.
    EXPECT_NE(LoadedName(display.get(), font).find("-misc-fixed-"), std::string::npos);
    EXPECT_EQ(errors.Count(), 0);
}

TEST(FontLoading, ServerWithoutHelveticaGivesFixedForEverySize)
{
    vqtest::XvfbServer server({}, kMiscOnlyFontPath);
    ASSERT_TRUE(server.Running());
    DisplayPtr display(XOpenDisplay(server.Name().c_str()));
    ASSERT_TRUE(display);
    ErrorCounter errors(display.get());
    // The name and the warning are separate columns because they differ for size 14. GetName()
    // keeps the last trial of the search, medium at 13 pixels, while the warning names the bold
    // 34-pixel font that was tried after it.
    struct Case {
        int size;
        bool bold;
        char const* name;  // kept as requested
        char const* missing;  // the one line on stderr names it
    } const cases[] = {
        {8, false, "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1",
         "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1"},
        {10, true, "-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1",
         "-adobe-helvetica-bold-r-*--12-*-*-*-*-*-iso8859-1"},
        // Every trial of the search fails, then the 34-pixel last resort.
        {14, false, "-adobe-helvetica-medium-r-normal--13-*-*-*-*-*-iso8859-1",
         "-adobe-helvetica-bold-r-normal--34-*-*-*-*-*-iso8859-1"},
        // A pixel size the server has no font for.
        {0, false, "-misc-fixed-medium-r-*--1-*-*-*-*-*-iso8859-1", "-misc-fixed-medium-r-*--1-*-*-*-*-*-iso8859-1"},
    };
    for (Case const& c : cases) {
        testing::internal::CaptureStderr();
        SDrawFont const font(c.size, c.bold, false, false, nullptr, display.get());
        // Comparing the whole text also proves that there is a single warning: size 14 fails with
        // ten names and still prints one line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Warning: font \"") + c.missing + "\" not found, using \"fixed\".\n")
            << c.size;
        EXPECT_STREQ(font.GetName(), c.name);
        ASSERT_NE(font.GetInfo(), nullptr) << c.size;
        EXPECT_NE(LoadedName(display.get(), font).find("-misc-fixed-"), std::string::npos) << c.size;
        // Positive metrics show that they come from the fallback face. A font with no face at all
        // answers 0.
        EXPECT_GT(font.GetAscent(), 0);
        EXPECT_GT(font.GetTextWidth("abc", 3), 0);
    }
    EXPECT_EQ(errors.Count(), 0);
}

TEST(FontLoading, SelectingAFontSetsItInTheGC)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    ErrorCounter errors(display.get());
    // The mask 0 leaves the GC with its default values, so a font found in it later was put there
    // by ApplyTo.
    GC gc = XCreateGC(display.get(), DefaultRootWindow(display.get()), 0, nullptr);
    SDrawFont const font(8, false, false, false, nullptr, display.get());
    font.ApplyTo(display.get(), gc);
    XGCValues values{};
    // Xlib answers from its own copy of the GC. Equal ids show that ApplyTo set the font, and the
    // error count at the end shows that the server accepted it.
    ASSERT_TRUE(XGetGCValues(display.get(), gc, GCFont, &values));
    EXPECT_EQ(values.font, font.GetFontId());

    // The server's default font is a real font that a GC accepts.
    SDrawFont const fallback(true, display.get());
    // This constructor takes no size, and the font reports 10 for it.
    EXPECT_EQ(fallback.GetSize(), 10);
    ASSERT_NE(fallback.GetInfo(), nullptr);
    EXPECT_GT(std::strlen(fallback.GetName()), 0u);
    fallback.ApplyTo(display.get(), gc);
    ASSERT_TRUE(XGetGCValues(display.get(), gc, GCFont, &values));
    EXPECT_EQ(values.font, fallback.GetFontId());
    // Freed before the count is taken, so an error from any request on this GC is still included.
    XFreeGC(display.get(), gc);
    EXPECT_EQ(errors.Count(), 0);
}

// A server that loses "fixed" (its font path changed after it started): a font
// that found no face has no metrics, and applying it leaves the GC's font as
// it was instead of naming font 0 (a BadFont for the host's handler).
TEST(FontLoading, AFontWithoutAFaceLeavesTheGCAlone)
{
    vqtest::XvfbServer server({}, kMiscOnlyFontPath);
    ASSERT_TRUE(server.Running());
    DisplayPtr display(XOpenDisplay(server.Name().c_str()));
    ASSERT_TRUE(display);
    char path[] = "/usr/share/fonts/X11/75dpi";
    char* paths[] = {path};
    // The new path holds no "fixed". The sync makes the server process the change before the
    // counter starts, so an error from the change itself is not charged to the font.
    XSetFontPath(display.get(), paths, 1);
    XSync(display.get(), False);
    ErrorCounter errors(display.get());
    testing::internal::CaptureStderr();
    SDrawFont const font(true, display.get());  // the server's default font, by its name
    // Ends the capture and drops the text, as the wording is not under test here.
    testing::internal::GetCapturedStderr();
    // Whether the name can still be resolved is up to the server, so a face found here makes the
    // test inapplicable and not failed. The skip returns from the test, and the destructors still
    // run.
    if (font.GetInfo() != nullptr) GTEST_SKIP() << "the server still finds a face for the font";
    EXPECT_EQ(font.GetAscent(), 0);
    GC gc = XCreateGC(display.get(), DefaultRootWindow(display.get()), 0, nullptr);
    font.ApplyTo(display.get(), gc);
    XSync(display.get(), False);
    // Setting font 0 in the GC would have raised a BadFont and made this 1.
    EXPECT_EQ(errors.Count(), 0);
    XFreeGC(display.get(), gc);
}

// The name is worked out without a server, so it is set even here, while id, metrics and widths
// are 0. The last call passes if it returns: with no face, ApplyTo must not touch the null display
// or GC.
TEST(FontLoading, WithoutADisplayAFontIsEmpty)
{
    SDrawFont const font(8, false, false, false, nullptr, nullptr);
    EXPECT_STREQ(font.GetName(), "-adobe-helvetica-medium-r-*--10-*-*-*-*-*-iso8859-1");
    EXPECT_EQ(font.GetInfo(), nullptr);
    EXPECT_EQ(font.GetFontId(), 0u);
    EXPECT_EQ(font.GetAscent(), 0);
    EXPECT_EQ(font.GetTextWidth("abc", 3), 0);
    font.ApplyTo(nullptr, nullptr);
}

TEST(FontLoading, DestroyedFontsLeaveNothingOnTheServer)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    // The counts below are relative to this one, so fonts that were there before do not matter. A
    // negative result ends the test at the next line.
    int const before = vqtest::ResourceCount(display.get(), "FONT");
    ASSERT_GE(before, 0);
    // The vector is emptied at the end of each round. One font leaked in round one would give
    // before + 6 in round two.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<SDrawFont>> fonts;
        for (int size : {5, 8, 10, 14})
            fonts.push_back(std::make_unique<SDrawFont>(size, false, false, false, nullptr, display.get()));
        fonts.push_back(std::make_unique<SDrawFont>(true, display.get()));
        // Four sizes and the default font make five. Size 14 adds just one although its 21-pixel
        // trial failed first, so a failed trial leaves no resource behind.
        EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 5);
    }
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before);
}

// Widgets of several instances share one font per connection, size and
// weight: loaded once, freed with the last user; on the library's own
// connection it stays for the next user until the connection closes.
TEST(SharedFonts, OneLoadPerConnectionFreedWithTheLastUser)
{
    using vorn::gui::context::SSharedFonts;
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    int const before = vqtest::ResourceCount(display.get(), "FONT");
    // The same size, weight and connection give the same pointer, and a different weight gives
    // another font. Three calls therefore leave two fonts on the server, and each call still needs
    // its own Release.
    SDrawFont* first = SSharedFonts::Acquire(10, true, display.get());
    SDrawFont* second = SSharedFonts::Acquire(10, true, display.get());
    SDrawFont* plain = SSharedFonts::Acquire(10, false, display.get());
    EXPECT_EQ(first, second);
    EXPECT_NE(first, plain);
    EXPECT_TRUE(first->IsBold());
    EXPECT_GT(first->GetAscent(), 0);
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 2);
    EXPECT_EQ(SSharedFonts::Count(display.get()), 2);
    SSharedFonts::Release(first);
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 2) << "still used";
    SSharedFonts::Release(second);
    SSharedFonts::Release(plain);
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before);
    EXPECT_EQ(SSharedFonts::Count(display.get()), 0);

    // Threads asking at once get one font.
    std::vector<SDrawFont*> got(6);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand, so the references stay valid, and each thread
    // writes its own element. The elements are read after the joins.
    for (SDrawFont*& font : got)
        threads.emplace_back([&font, &display] { font = SSharedFonts::Acquire(8, false, display.get()); });
    for (std::thread& thread : threads)
        thread.join();
    for (SDrawFont* font : got)
        EXPECT_EQ(font, got.front());
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 1);
    // Six Acquire calls need six Release calls, even though they returned one pointer; the count
    // falls back after the last of them.
    for (SDrawFont* font : got)
        SSharedFonts::Release(font);
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before);

    // The library's connection keeps an unused font until it closes.
    vorn::gui::InitThreads();
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    Display* const library = vorn::gui::LibraryDisplay();
    int const libraryBefore = vqtest::ResourceCount(library, "FONT");
    // The font has no user once this line is done, yet the two checks below still find it, unlike
    // on the connection used above.
    SSharedFonts::Release(SSharedFonts::Acquire(7, false, library));
    EXPECT_EQ(SSharedFonts::Count(library), 1);
    EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryBefore + 1);
    SDrawFont* again = SSharedFonts::Acquire(7, false, library);
    EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryBefore + 1) << "not loaded again";
    SSharedFonts::Release(again);
    vorn::gui::CloseLibraryDisplay();
    // The connection is closed by now, so the pointer serves here merely as the key for the
    // look-up.
    EXPECT_EQ(SSharedFonts::Count(library), 0);
}

// Closing a connection frees the shared fonts nobody uses on it, and only
// those: a font still in use stays loaded and usable, and the unused fonts
// of another connection stay too.
TEST(SharedFonts, FreeingTheUnusedKeepsTheFontsInUse)
{
    using vorn::gui::context::SSharedFonts;
    vorn::gui::InitThreads();
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    Display* const library = vorn::gui::LibraryDisplay();
    DisplayPtr other(XOpenDisplay(nullptr));
    ASSERT_TRUE(other);
    int const libraryBefore = vqtest::ResourceCount(library, "FONT");
    int const otherBefore = vqtest::ResourceCount(other.get(), "FONT");

    SDrawFont* const used = SSharedFonts::Acquire(10, false, library);
    SSharedFonts::Release(SSharedFonts::Acquire(8, true, library));  // kept, unused
    SDrawFont* const usedElsewhere = SSharedFonts::Acquire(8, true, other.get());
    // One font in use and one unused. The same size and weight on the other connection is a
    // separate entry and is not counted here.
    ASSERT_EQ(SSharedFonts::Count(library), 2);

    // The other connection has no unused font, so this call must change nothing on either side.
    SSharedFonts::FreeUnused(other.get());
    EXPECT_EQ(SSharedFonts::Count(library), 2) << "another connection's fonts were freed";
    EXPECT_EQ(SSharedFonts::Count(other.get()), 1) << "a font in use was freed";

    SSharedFonts::FreeUnused(library);
    EXPECT_EQ(SSharedFonts::Count(library), 1);
    // The server still holds the font in use. The width check that follows is computed by Xlib
    // from the XFontStruct in memory, so together they cover both halves of the font.
    EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryBefore + 1);
    // The font in use still answers and is still the one handed out.
    EXPECT_GT(XTextWidth(const_cast<XFontStruct*>(used->GetInfo()), "AN", 2), 0);
    // Must find the existing entry. A reload would return a different pointer while the old one is
    // still in use.
    SDrawFont* const again = SSharedFonts::Acquire(10, false, library);
    EXPECT_EQ(again, used);
    SSharedFonts::Release(again);

    // The two releases act differently: the font on the other connection is freed at once, while
    // the one on the library's connection waits for FreeUnused below.
    SSharedFonts::Release(used);
    SSharedFonts::Release(usedElsewhere);
    EXPECT_EQ(vqtest::ResourceCount(other.get(), "FONT"), otherBefore);
    SSharedFonts::FreeUnused(library);
    EXPECT_EQ(SSharedFonts::Count(library), 0);
    EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryBefore);
    vorn::gui::CloseLibraryDisplay();
}
