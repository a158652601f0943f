// The editor's orange arrow: its image as the server shows it, defining and
// taking it off a window that may be gone, and no growth of the server's
// cursors or the colour map over many editor opens. On an 8-bit PseudoColor
// screen, where every allocated colour takes a cell of the colour map.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "ServerResources.h"
#include "XvfbServer.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SCursorDefault.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <cstring>
#include <vector>

VQ_PRIVATE_X_SERVER(std::vector<std::string>{"-screen", "0", "640x480x8"});

namespace {

using vorn::gui::SCursor;

class CursorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!vorn::gui::LibraryDisplay()) {
            ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
        }
    }

    void SetUp() override
    {
        display = vorn::gui::LibraryDisplay();
        ASSERT_NE(display, nullptr);
        host = MakeWindow(100, 100, 200, 150);
    }

    void TearDown() override
    {
        if (host) XDestroyWindow(display, host);
        XSync(display, False);
    }

    // A mapped window standing in for the host's editor frame.
    Window MakeWindow(int x, int y, unsigned int width, unsigned int height)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        Window w = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, w);
        XSync(display, False);
        return w;
    }

    // The pointer really moves (XTest), so the server picks the cursor of the window under it.
    void PointerTo(int x, int y)
    {
        XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
        XSync(display, False);
    }

    // The ARGB image the server shows now.
    std::vector<unsigned long> ShownImage(int* width, int* height, int* hotX, int* hotY)
    {
        std::vector<unsigned long> pixels;
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image) return pixels;
        *width = image->width;
        *height = image->height;
        *hotX = image->xhot;
        *hotY = image->yhot;
        // 32-bit ARGB values, sign-extended into a long on 64-bit builds.
        for (int i = 0; i < image->width * image->height; ++i)
            pixels.push_back(image->pixels[i] & 0xFFFFFFFFUL);
        XFree(image);
        return pixels;
    }

    Display* display = nullptr;
    Window host = 0;
};

// What the arrow's bitmaps mean pixel by pixel: outside the mask transparent,
// set source bits black, clear ones orange.
std::vector<unsigned long> ExpectedArrow()
{
    std::vector<unsigned long> pixels;
    for (int row = 0; row < SCursor::kDefaultSize; ++row) {
        for (int column = 0; column < SCursor::kDefaultSize; ++column) {
            int const byte = row * 3 + column / 8;
            int const bit = 1 << (column % 8);
            bool const shape = SCursor::kDefaultMask[byte] & bit;
            bool const ink = SCursor::kDefaultSource[byte] & bit;
            pixels.push_back(!shape ? 0x00000000UL : (ink ? 0xFF000000UL : 0xFFFF7F00UL));
        }
    }
    return pixels;
}

TEST_F(CursorTest, TheTableDrawsAnOrangeArrowWithABlackOutline)
{
    // A few rows of the table as bytes, to catch a mistyped entry.
    unsigned char const row14Source[3] = {0x01, 0x7F, 0x00};
    unsigned char const row16Mask[3] = {0xEF, 0x03, 0x00};
    unsigned char const row22Both[3] = {0x00, 0x07, 0x00};
    EXPECT_EQ(std::memcmp(SCursor::kDefaultSource + 14 * 3, row14Source, 3), 0);
    EXPECT_EQ(std::memcmp(SCursor::kDefaultMask + 16 * 3, row16Mask, 3), 0);
    EXPECT_EQ(std::memcmp(SCursor::kDefaultSource + 22 * 3, row22Both, 3), 0);
    EXPECT_EQ(std::memcmp(SCursor::kDefaultMask + 22 * 3, row22Both, 3), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SCursor::kDefaultSource[23 * 3 + i], 0);
        EXPECT_EQ(SCursor::kDefaultMask[23 * 3 + i], 0);
    }
    // Every source bit lies inside the mask.
    for (int i = 0; i < SCursor::kDefaultSize * 3; ++i)
        EXPECT_EQ(SCursor::kDefaultSource[i] & ~SCursor::kDefaultMask[i], 0) << i;

    std::vector<unsigned long> const arrow = ExpectedArrow();
    EXPECT_EQ(arrow[0], 0xFF000000UL);  // the tip
    EXPECT_EQ(arrow[2 * 24 + 1], 0xFFFF7F00UL);  // orange inside
    EXPECT_EQ(arrow[2 * 24 + 3], 0x00000000UL);  // outside
}

TEST_F(CursorTest, DefinedOnTheHostWindowTheServerShowsTheArrow)
{
    SCursor cursor;
    cursor.SetWindow(host);
    cursor.CreateDefault();
    ASSERT_NE(cursor.GetCursor(), 0u);
    EXPECT_FALSE(cursor.IsHidden());
    cursor.Set();
    PointerTo(150, 150);

    int width = 0, height = 0, hotX = -1, hotY = -1;
    std::vector<unsigned long> shown = ShownImage(&width, &height, &hotX, &hotY);
    ASSERT_EQ(width, 24);
    ASSERT_EQ(height, 24);
    EXPECT_EQ(hotX, 0);
    EXPECT_EQ(hotY, 0);
    EXPECT_EQ(shown, ExpectedArrow());

    // Taken off: the root window's cursor shows again.
    cursor.Free();
    PointerTo(151, 150);
    std::vector<unsigned long> after = ShownImage(&width, &height, &hotX, &hotY);
    EXPECT_NE(after, ExpectedArrow());

    // And back.
    cursor.Set();
    PointerTo(150, 151);
    EXPECT_EQ(ShownImage(&width, &height, &hotX, &hotY), ExpectedArrow());
}

// Every pointer motion sets the cursor: once defined, that costs no request
// (and no round trip for the error trap) until it is taken off.
TEST_F(CursorTest, SettingItAgainSendsNothing)
{
    SCursor cursor;
    cursor.SetWindow(host);
    cursor.CreateDefault();
    cursor.Set();
    unsigned long const serial = NextRequest(display);
    cursor.Set();
    cursor.Set();
    EXPECT_EQ(NextRequest(display), serial);
    cursor.Free();
    EXPECT_GT(NextRequest(display), serial);
    cursor.Set();
    PointerTo(150, 150);
    int width = 0, height = 0, hotX = 0, hotY = 0;
    EXPECT_EQ(ShownImage(&width, &height, &hotX, &hotY), ExpectedArrow());
}

TEST_F(CursorTest, OnlyTheHostWindowShowsIt)
{
    SCursor cursor;
    cursor.SetWindow(host);
    cursor.CreateDefault();
    cursor.Set();
    PointerTo(10, 10);  // outside the host window
    int width = 0, height = 0, hotX = 0, hotY = 0;
    EXPECT_NE(ShownImage(&width, &height, &hotX, &hotY), ExpectedArrow());
}

TEST_F(CursorTest, DestroyingTheCursorTakesItOffItsWindow)
{
    {
        SCursor cursor;
        cursor.SetWindow(host);
        cursor.CreateDefault();
        cursor.Set();
    }
    PointerTo(160, 160);
    int width = 0, height = 0, hotX = 0, hotY = 0;
    EXPECT_NE(ShownImage(&width, &height, &hotX, &hotY), ExpectedArrow());
}

// The host may destroy its frame before the editor's cursor goes: an X error
// reaching the default handler would end the host.
TEST_F(CursorTest, AGoneWindowIsNoError)
{
    SCursor cursor;
    cursor.SetWindow(host);
    cursor.CreateDefault();
    cursor.Set();
    XDestroyWindow(display, host);
    host = 0;
    XSync(display, False);
    cursor.Set();
    cursor.Free();
    cursor.Set();
    XSync(display, False);
    SUCCEED();
}

TEST_F(CursorTest, NoWindowOrNoCursorDoesNothing)
{
    SCursor empty;
    empty.Set();
    empty.Free();
    EXPECT_EQ(empty.GetCursor(), 0u);

    SCursor noWindow;
    noWindow.CreateDefault();
    noWindow.Set();
    noWindow.Free();
    EXPECT_NE(noWindow.GetCursor(), 0u);
}

TEST_F(CursorTest, TypedCursorsAndTheDefaultPointer)
{
    {
        SCursor invisible(0, static_cast<int>(host));
        EXPECT_TRUE(invisible.IsHidden());
        PointerTo(150, 150);
        int width = 0, height = 0, hotX = 0, hotY = 0;
        std::vector<unsigned long> shown = ShownImage(&width, &height, &hotX, &hotY);
        for (unsigned long pixel : shown)
            EXPECT_EQ(pixel >> 24, 0u);
    }
    for (unsigned int type : {2u, 3u, 9u}) {
        SCursor typed(type, static_cast<int>(host));
        EXPECT_FALSE(typed.IsHidden());
        EXPECT_NE(typed.GetCursor(), 0u);
    }
    vorn::gui::SCursorDefault pointer;
    EXPECT_NE(pointer.GetCursor(), 0u);
    pointer.Set();
    EXPECT_FALSE(pointer.IsActive());  // no window yet
    pointer.SetWindow(host);
    pointer.Set();
    EXPECT_TRUE(pointer.IsActive());
    pointer.Free();
    EXPECT_FALSE(pointer.IsActive());
}

TEST_F(CursorTest, CursorsFromBitmapData)
{
    unsigned char const source[2 * 16] = {0xFF, 0xFF};
    unsigned char const mask[2 * 16] = {0xFF, 0xFF, 0xFF, 0xFF};
    SCursor cursor;
    cursor.SetWindow(host);
    EXPECT_TRUE(cursor.Create(const_cast<unsigned char*>(source), const_cast<unsigned char*>(mask), 16, 16, 3, 4));
    cursor.Set();
    PointerTo(170, 170);
    int width = 0, height = 0, hotX = 0, hotY = 0;
    ShownImage(&width, &height, &hotX, &hotY);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(hotX, 3);
    EXPECT_EQ(hotY, 4);
    // A hot spot outside the image would be a server error: refused.
    EXPECT_FALSE(cursor.Create(const_cast<unsigned char*>(source), const_cast<unsigned char*>(mask), 16, 16, 16, 0));
    EXPECT_FALSE(cursor.Create(nullptr, nullptr, 16, 16, 0, 0));

    // Bitmaps of the screen's depth cannot make a cursor (a server error):
    // refused, and both are deleted as promised.
    EXPECT_FALSE(cursor.Create(new vorn::gui::context::SDrawBitmap(nullptr, 16, 16, false),
                               new vorn::gui::context::SDrawBitmap(nullptr, 16, 16, false), 0, 0));
    EXPECT_EQ(cursor.GetCursor(), 0u);
    XSync(display, False);
}

// Free cells of the default colour map: as many as can be allocated.
int FreeColourCells(Display* display)
{
    Colormap const map = DefaultColormap(display, DefaultScreen(display));
    std::vector<unsigned long> taken;
    unsigned long pixel = 0;
    while (taken.size() < 256 && XAllocColorCells(display, map, False, nullptr, 0, &pixel, 1))
        taken.push_back(pixel);
    if (!taken.empty()) XFreeColors(display, map, taken.data(), static_cast<int>(taken.size()), 0);
    XSync(display, False);
    return static_cast<int>(taken.size());
}

TEST_F(CursorTest, RepeatedOpensGrowNeitherTheCursorsNorTheColourMap)
{
    auto open = [&] {
        SCursor* cursor = new SCursor();
        cursor->SetWindow(host);
        cursor->CreateDefault();
        cursor->Set();
        cursor->Free();
        delete cursor;
    };
    open();
    XSync(display, False);
    int const cursors = vqtest::ResourceCount(display, host, "CURSOR");
    int const pixmaps = vqtest::ResourceCount(display, host, "PIXMAP");
    int const cells = FreeColourCells(display);
    ASSERT_GT(cells, 0);
    for (int i = 0; i < 500; ++i)
        open();
    XSync(display, False);
    EXPECT_EQ(vqtest::ResourceCount(display, host, "CURSOR"), cursors);
    EXPECT_EQ(vqtest::ResourceCount(display, host, "PIXMAP"), pixmaps);
    EXPECT_EQ(FreeColourCells(display), cells);

    // While a cursor lives its orange holds a cell of the map (nobody else has orange).
    SCursor living;
    living.SetWindow(host);
    living.CreateDefault();
    XSync(display, False);
    EXPECT_EQ(FreeColourCells(display), cells - 1);
}

TEST_F(CursorTest, CreatingTwiceKeepsOneCursor)
{
    SCursor cursor;
    cursor.SetWindow(host);
    cursor.CreateDefault();
    XSync(display, False);
    int const cursors = vqtest::ResourceCount(display, host, "CURSOR");
    int const cells = FreeColourCells(display);
    cursor.CreateDefault();
    cursor.CreateDefault();
    XSync(display, False);
    EXPECT_EQ(vqtest::ResourceCount(display, host, "CURSOR"), cursors);
    EXPECT_EQ(FreeColourCells(display), cells);
}

}  // namespace
