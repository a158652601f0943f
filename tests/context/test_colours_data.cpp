// Colour integers on true-colour and palette screens, the simple colour list,
// the float colour record and the typed data block.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SColour.h"
#include "framework/gui/context/SColourListSimple.h"
#include "framework/gui/context/SData.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Checks the colour code against real X servers: pixels from SCOL are compared with shifted
// channels, with the server's own XAllocColor answers and with palette cells read back by
// XQueryColor. Tests that depend on a particular visual start an XvfbServer with a screen argument
// and connect to it by name, while the others open the default display. The library display and
// the Xlib error handler are process-wide state, so a test that sets one puts it back at its end.
// The SColour and SData tests work in memory and open no display.
VQ_PRIVATE_X_SERVER();

using vorn::gui::SCOL;
using vorn::gui::SColour;
using vorn::gui::SColourListSimple;
using vorn::gui::SData;

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed XOpenDisplay does not lead to
// XCloseDisplay on null.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A null name makes XOpenDisplay read the DISPLAY variable. Failure comes back as an empty
// pointer, so callers assert on it before use.
DisplayPtr Open(char const* name = nullptr) { return DisplayPtr(XOpenDisplay(name)); }

// An Xlib error handler gets no user data, so the count has to live outside the function.
int errorsSeen = 0;
// While installed it replaces Xlib's default handler, which would end the process at the first
// error. Xlib ignores the returned value.
int CountError(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

struct Rgb {
    int red, green, blue;
};

}  // namespace

TEST(ColourChannel, ShiftsByEightBitsKeepingSixteen)
{
    struct Case {
        int value;
        // The shift result is cut to 16 bits and not clamped: 257 << 8 is 0x10100, which leaves
        // 0x100, and 256 becomes 0 just as 0 does. The -1 row keeps 0xff00, the same channel as
        // 255.
        unsigned short channel;
    } const cases[] = {{0, 0}, {1, 0x100}, {128, 32768}, {255, 0xff00}, {256, 0}, {257, 0x100}, {-1, 0xff00}};
    for (Case const& c : cases)
        EXPECT_EQ(vorn::gui::SCOLChannel(c.value), c.channel) << c.value;
}

TEST(ColourInteger, TrueColourPixelsCarryTheChannels)
{
    DisplayPtr display = Open();
    ASSERT_TRUE(display);
    // The expected value below holds only for eight bits per channel with red on top, so another
    // depth has to stop the test here.
    ASSERT_EQ(DefaultDepth(display.get(), 0), 24);
    Rgb const colours[] = {{255, 255, 255}, {0, 0, 0}, {77, 81, 84}, {255, 236, 200}, {1, 128, 254}};
    for (Rgb const& c : colours) {
        // For 77, 81, 84 this gives 0x4d5154.
        unsigned int const expected = static_cast<unsigned int>(c.red << 16 | c.green << 8 | c.blue);
        EXPECT_EQ(static_cast<unsigned int>(SCOL(c.red, c.green, c.blue, display.get())), expected)
            << c.red << "," << c.green << "," << c.blue;
    }
}

// On a true-colour screen the pixel is worked out without a request: it must
// be the server's own answer to the allocation, channels as rounded, for
// 8-bit, 5/6/5-bit and (when Xvfb offers depth 30) 10-bit visuals, over values
// that fall between the visual's steps; SCOL itself sends nothing either.
TEST(ColourInteger, TrueColourPixelsAreTheServersAnswer)
{
    std::vector<unsigned short> values;
    // The counter is wider than 16 bits so that it can pass 0xffff and end the loop. The step
    // 0x0fed is no multiple of 0x100, so the low bytes vary too; it yields 17 values, the last
    // being 0xfed0.
    for (unsigned int v = 0; v <= 0xffff; v += 0x0fed)
        values.push_back(static_cast<unsigned short>(v));
    // These add both ends of the range and the neighbours of an 8-bit step, such as 0x00ff and
    // 0x0100.
    for (unsigned short v : {0x0000, 0x00ff, 0x0100, 0x7f7f, 0x8080, 0xfeff, 0xff00, 0xffff})
        values.push_back(v);
    for (char const* depth : {"800x600x24", "800x600x16", "800x600x30"}) {
        // Declared before the connection, so that at the end of each round the connection is
        // closed before the server object goes.
        vqtest::XvfbServer server({"-screen", "0", depth});
        // Only depth 30 may be skipped; a server that fails to start at depth 24 or 16 fails the
        // assertion below.
        if (!server.Running() && std::strcmp(depth, "800x600x30") == 0) {
            std::printf("Xvfb offers no depth 30 here: the 10-bit case is not run\n");
            continue;
        }
        ASSERT_TRUE(server.Running());
        DisplayPtr display = Open(server.Name().c_str());
        ASSERT_TRUE(display);
        ASSERT_EQ(DefaultVisual(display.get(), 0)->c_class, TrueColor);
        Colormap const map = DefaultColormap(display.get(), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            XColor asked{};
            asked.red = values[i];
            // The offsets give the three channels different values, so that swapped channels would
            // show. With 25 values, i = 24 takes green from index 2 and blue from index 6.
            asked.green = values[(i + 3) % values.size()];
            asked.blue = values[(i + 7) % values.size()];
            asked.flags = DoRed | DoGreen | DoBlue;
            // Both calls overwrite the channels in place, so each works on its own copy of the
            // question.
            XColor worked = asked;
            // NextRequest is the serial number of the next request on this connection; if it has
            // not moved, nothing was queued.
            unsigned long const before = NextRequest(display.get());
            ASSERT_TRUE(vorn::gui::TrueColourPixel(display.get(), 0, worked));
            EXPECT_EQ(NextRequest(display.get()), before) << "no request";
            XColor answered = asked;
            // XAllocColor returns the pixel and also the channel values the visual can really
            // show, which is why the rounded channels are compared as well.
            ASSERT_TRUE(XAllocColor(display.get(), map, &answered));
            EXPECT_EQ(worked.pixel, answered.pixel)
                << depth << " " << asked.red << "," << asked.green << "," << asked.blue;
            EXPECT_EQ(worked.red, answered.red) << depth;
            EXPECT_EQ(worked.green, answered.green) << depth;
            EXPECT_EQ(worked.blue, answered.blue) << depth;
        }
        Rgb const colours[] = {{255, 255, 255}, {0, 0, 0}, {77, 81, 84}, {255, 127, 0}, {1, 128, 254}};
        for (Rgb const& c : colours) {
            unsigned long const before = NextRequest(display.get());
            int const pixel = SCOL(c.red, c.green, c.blue, display.get());
            EXPECT_EQ(NextRequest(display.get()), before) << depth << ": SCOL asked the server";
            XColor answered{};
            answered.red = vorn::gui::SCOLChannel(c.red);
            answered.green = vorn::gui::SCOLChannel(c.green);
            answered.blue = vorn::gui::SCOLChannel(c.blue);
            answered.flags = DoRed | DoGreen | DoBlue;
            ASSERT_TRUE(XAllocColor(display.get(), map, &answered));
            // The step through unsigned int keeps a pixel with its top bit set from being
            // sign-extended into a 64-bit long.
            EXPECT_EQ(static_cast<unsigned long>(static_cast<unsigned int>(pixel)), answered.pixel)
                << depth << " " << c.red << "," << c.green << "," << c.blue;
        }
    }
    // A palette screen holds cells: the server is asked.
    vqtest::XvfbServer palette({"-screen", "0", "800x600x8"});
    ASSERT_TRUE(palette.Running());
    DisplayPtr display = Open(palette.Name().c_str());
    ASSERT_TRUE(display);
    XColor colour{};
    // False stands for "not computable here" and covers both a palette visual and a missing
    // display.
    EXPECT_FALSE(vorn::gui::TrueColourPixel(display.get(), 0, colour));
    EXPECT_FALSE(vorn::gui::TrueColourPixel(nullptr, 0, colour));
}

TEST(ColourInteger, UsesTheActiveDisplayAndZeroWithoutOne)
{
    // No host display and no library connection yet.
    EXPECT_EQ(SCOL(255, 255, 255), 0);
    EXPECT_EQ(SCOL(255, 255, 255, nullptr), 0);
    // Opening the library connection is what changes the answer of the call without a display
    // argument from 0 to white.
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    EXPECT_EQ(SCOL(255, 255, 255), 0xffffff);
    // Black is 0 on this screen too, so a result of 0 does not by itself tell a missing display
    // from a black pixel.
    EXPECT_EQ(SCOL(0, 0, 0), 0);
    // Closed again so that the connection does not stay active for tests that run later in the
    // same process.
    vorn::gui::CloseLibraryDisplay();
}

TEST(ColourInteger, PaletteScreenAllocatesSharedCells)
{
    vqtest::XvfbServer server({"-screen", "0", "800x600x8"});
    ASSERT_TRUE(server.Running());
    DisplayPtr display = Open(server.Name().c_str());
    ASSERT_TRUE(display);
    ASSERT_EQ(DefaultVisual(display.get(), 0)->c_class, PseudoColor);
    XSetErrorHandler(CountError);
    errorsSeen = 0;

    Rgb const colours[] = {{255, 128, 0}, {77, 81, 84}, {0, 0, 255}};
    std::vector<int> pixels;
    for (Rgb const& c : colours)
        pixels.push_back(SCOL(c.red, c.green, c.blue, display.get()));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        XColor cell{};
        // XQueryColor looks the cell up by its pixel and fills in 16-bit channels; the upper byte
        // is the 8-bit value asked for, as 0x8000 >> 8 is 128.
        cell.pixel = static_cast<unsigned long>(pixels[i]);
        XQueryColor(display.get(), DefaultColormap(display.get(), 0), &cell);
        EXPECT_EQ(cell.red >> 8, colours[i].red) << i;
        EXPECT_EQ(cell.green >> 8, colours[i].green) << i;
        EXPECT_EQ(cell.blue >> 8, colours[i].blue) << i;
    }
    EXPECT_NE(pixels[0], pixels[1]);
    // Asking for a colour that is already allocated gives the same shared cell and uses up no
    // further one.
    EXPECT_EQ(SCOL(77, 81, 84, display.get()), pixels[1]);
    // X errors arrive asynchronously, so the count is complete only after the round trip.
    XSync(display.get(), False);
    EXPECT_EQ(errorsSeen, 0);
    // Null restores Xlib's default handler.
    XSetErrorHandler(nullptr);
}

TEST(ColourInteger, FullPaletteGivesTheBlackPixel)
{
    // Black away from cell 0, so that a pixel left at 0 is told apart.
    vqtest::XvfbServer server({"-screen", "0", "800x600x8", "-blackpixel", "200", "-whitepixel", "100"});
    ASSERT_TRUE(server.Running());
    DisplayPtr display = Open(server.Name().c_str());
    DisplayPtr hog = Open(server.Name().c_str());
    ASSERT_TRUE(display && hog);
    // Another client takes every free cell of the default colormap.
    unsigned long pixel = 0;
    int taken = 0;
    // One cell is taken per call until the server refuses. Cells allocated this way are read/write
    // and private to the other client, so SCOL can neither share nor replace them.
    while (XAllocColorCells(hog.get(), DefaultColormap(hog.get(), 0), False, nullptr, 0, &pixel, 1))
        ++taken;
    // If no cell had been free, the loop would have proved nothing about a palette being filled.
    ASSERT_GT(taken, 0);
    int const black = static_cast<int>(BlackPixel(display.get(), 0));
    ASSERT_EQ(black, 200);
    // Two different colours both fall back to pixel 200, so the answer depends on the screen and
    // not on the colour.
    EXPECT_EQ(SCOL(12, 34, 56, display.get()), black);
    EXPECT_EQ(SCOL(200, 100, 50, display.get()), black);
}

TEST(ColourListSimple, EightColoursInOrder)
{
    DisplayPtr display = Open();
    ASSERT_TRUE(display);
    SColourListSimple list(display.get());
    Rgb const expected[] = {{255, 255, 255}, {0, 0, 255},   {255, 255, 0}, {255, 0, 0},
                            {255, 0, 255},   {0, 255, 255}, {128, 255, 0}, {255, 236, 200}};
    ASSERT_EQ(list.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        Rgb const& c = expected[i];
        // The expectation goes through SCOL on the same display, so the comparison does not depend
        // on the screen's pixel layout.
        EXPECT_EQ(list.Get(i), SCOL(c.red, c.green, c.blue, display.get())) << i;
    }
    // One step beyond either end gives 0, which is no entry's pixel on a true-colour screen
    // because none of the eight colours is black.
    EXPECT_EQ(list.Get(-1), 0);
    EXPECT_EQ(list.Get(8), 0);
}

TEST(Colour, StoresChannelsUnscaled)
{
    SColour const plain;
    EXPECT_EQ(plain.c0, 255.0f);
    EXPECT_EQ(plain.c3, 255.0f);
    // Values outside 0 to 255 are kept as they are: 300 and -4 are neither clamped nor wrapped.
    SColour const fromInts(1, 2, 300, -4);
    EXPECT_EQ(fromInts.c2, 300.0f);
    EXPECT_EQ(fromInts.c3, -4.0f);
    // Typed variables are needed to reach the byte constructor, since plain literals are ints and
    // would select the int one.
    unsigned char const byte0 = 255, byte1 = 0, byte2 = 7, byte3 = 128;
    SColour const fromBytes(byte0, byte1, byte2, byte3);
    EXPECT_EQ(fromBytes.c0, 255.0f);
    SColour const fromFloats(0.5f, 1.5f, 2.5f, 3.5f);
    EXPECT_EQ(fromFloats.c1, 1.5f);
}

TEST(DataBlock, BuildsEachFormat)
{
    int const number = -42;
    float const real = 2.5f;
    char const bytes[4] = {1, 0, 2, 3};
    struct Case {
        char const* what;
        int format;
        void const* source;
        // Text ignores this argument and measures itself: "hello" passed with 0 gives 6, five
        // letters and the terminator. Empty or null sources and a negative raw size give format 0,
        // while the unknown format 7 is kept with size 0.
        int size;
        int wantFormat;
        unsigned int wantSize;
    } const cases[] = {
        {"text", 1, "hello", 0, 1, 6},          {"empty text", 1, "", 0, 0, 0},
        {"null text", 1, nullptr, 3, 0, 0},     {"integer", 16, &number, 4, 16, 4},
        {"null integer", 16, nullptr, 4, 0, 0}, {"float", 32, &real, 4, 32, 4},
        {"null float", 32, nullptr, 4, 0, 0},   {"raw", 128, bytes, 4, 128, 4},
        {"null raw", 128, nullptr, 4, 0, 0},    {"negative raw", 128, bytes, -1, 0, 0},
        {"unknown", 7, bytes, 9, 7, 0},
    };
    for (Case const& c : cases) {
        SData const data(c.format, c.source, c.size);
        EXPECT_EQ(data.GetFormat(), c.wantFormat) << c.what;
        EXPECT_EQ(data.GetSize(), c.wantSize) << c.what;
        // Exactly the getter that belongs to the resulting format answers; for formats 0 and 7 all
        // four are null.
        EXPECT_EQ(data.GetTextData() != nullptr, c.wantFormat == 1) << c.what;
        EXPECT_EQ(data.GetCustomData() != nullptr, c.wantFormat == 128) << c.what;
        EXPECT_EQ(data.GetValueI() != nullptr, c.wantFormat == 16) << c.what;
        EXPECT_EQ(data.GetValueF() != nullptr, c.wantFormat == 32) << c.what;
    }
}

TEST(DataBlock, CopiesWhatItHolds)
{
    char text[] = "abc";
    SData const words(1, text, 0);
    // Changing the source after construction shows whether the block has its own copy.
    text[0] = 'x';
    EXPECT_STREQ(words.GetTextData(), "abc");

    // The zero in second place would end a string copy early, so the comparison covers four
    // explicit bytes.
    char bytes[4] = {9, 0, 8, 7};
    SData const raw(128, bytes, 4);
    bytes[0] = 0;
    ASSERT_NE(raw.GetCustomData(), nullptr);
    EXPECT_EQ(std::memcmp(raw.GetCustomData(), "\x09\x00\x08\x07", 4), 0);

    int const number = 7;
    // The temporary lives until the end of the full expression, so its pointer is still valid when
    // it is dereferenced.
    EXPECT_EQ(*SData(16, &number, 4).GetValueI(), 7);
    float const real = -0.25f;
    EXPECT_EQ(*SData(32, &real, 4).GetValueF(), -0.25f);
}

TEST(DataBlock, SettersSwitchTheFormat)
{
    SData data(0, nullptr, 0);
    data.SetTextData("abc");
    EXPECT_EQ(data.GetFormat(), 1);
    EXPECT_EQ(data.GetSize(), 4u);
    EXPECT_STREQ(data.GetTextData(), "abc");
    // Null clears the text and takes format and size back to 0.
    data.SetTextData(nullptr);
    EXPECT_EQ(data.GetFormat(), 0);
    EXPECT_EQ(data.GetSize(), 0u);
    EXPECT_EQ(data.GetTextData(), nullptr);

    // SetCustomData has no length argument, so the size must be set first; here 3 of the 4
    // characters count.
    data.SetSize(3);
    data.SetCustomData("xyz!");
    EXPECT_EQ(data.GetFormat(), 128);
    EXPECT_EQ(std::memcmp(data.GetCustomData(), "xyz", 3), 0);
    // Text replaced or cleared leaves the raw bytes alone.
    data.SetTextData("");
    EXPECT_NE(data.GetCustomData(), nullptr);
    data.SetCustomData(nullptr);
    EXPECT_EQ(data.GetCustomData(), nullptr);
    EXPECT_EQ(data.GetSize(), 0u);

    // Integer and float exclude each other: setting one makes the other's getter return null.
    data.SetValueF(1.5f);
    EXPECT_EQ(data.GetValueI(), nullptr);
    ASSERT_NE(data.GetValueF(), nullptr);
    data.SetValueI(3);
    EXPECT_EQ(data.GetValueF(), nullptr);
    EXPECT_EQ(*data.GetValueI(), 3);

    // Plain accessors do not touch the data.
    data.SetFormat(32);
    // The getter returned null while the integer was held, and changing just the format number
    // brings the pointer back, so the answer follows the format.
    EXPECT_NE(data.GetValueF(), nullptr);
    data.SetSize(99);
    EXPECT_EQ(data.GetSize(), 99u);
}
