// The process-wide drawing resources: the colour table in its order, and
// everything made on the library's own connection even while a host's
// display (here on another server) is the active one, so that unloading
// sends nothing to a connection the host may already have closed.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "framework/gui/context/BuildStaticData.h"
#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "plugin/SFifo.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <memory>

// The library's connection: a 24-bit true-colour server, so that colours
// read as their channels.
VQ_PRIVATE_X_SERVER();

namespace {

struct Rgb {
    int red, green, blue;
};

Rgb const kTable[] = {
    {255, 255, 255}, {255, 255, 0},   {255, 128, 0}, {128, 64, 0},    {255, 0, 0},     {100, 0, 0},
    {64, 0, 0},      {255, 0, 255},   {128, 0, 255}, {172, 128, 255}, {0, 0, 255},     {0, 128, 255},
    {0, 255, 255},   {0, 255, 0},     {0, 128, 0},   {0, 64, 0},      {128, 255, 0},   {192, 255, 0},
    {255, 236, 200}, {128, 128, 128}, {0, 0, 0},     {247, 231, 168}, {236, 213, 123}, {138, 145, 150},
    {77, 81, 84},    {22, 22, 22},    {44, 44, 44},  {66, 66, 66},    {90, 90, 90},
};

int TrueColourPixel(Rgb const& rgb) { return rgb.red << 16 | rgb.green << 8 | rgb.blue; }

// A host on another server, with an 8-bit palette screen: a colour made
// there would be a small cell number, not the true-colour pixel.
class StaticData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
        hostServer = new vqtest::XvfbServer({"-screen", "0", "320x240x8"});
        ASSERT_TRUE(hostServer->Running());
        host = XOpenDisplay(hostServer->Name().c_str());
        ASSERT_NE(host, nullptr);
        vorn::gui::AdoptHostDisplay(host);
        ASSERT_EQ(vorn::gui::ActiveDisplay(), host);
    }
    static void TearDownTestSuite()
    {
        // The host's connection stays open: the adopted display is kept for the process.
        delete hostServer;
        hostServer = nullptr;
    }

    static vqtest::XvfbServer* hostServer;
    static Display* host;
    Display* library = vorn::gui::LibraryDisplay();
};

vqtest::XvfbServer* StaticData::hostServer = nullptr;
Display* StaticData::host = nullptr;

TEST_F(StaticData, ColourTableHoldsTheTwentyNineColoursInOrderOnTheLibraryConnection)
{
    unsigned long const hostRequests = NextRequest(host);
    SStaticData data;
    EXPECT_EQ(data.colours.Count(), 0);
    data.AddColours();
    ASSERT_EQ(data.colours.Count(), SStaticData::COLOUR_COUNT);
    for (int k = 0; k < SStaticData::COLOUR_COUNT; ++k)
        EXPECT_EQ(data.GetColour(k), TrueColourPixel(kTable[k])) << "colour " << k;
    EXPECT_EQ(data.GetColour(24), vorn::gui::SCOL(77, 81, 84, library));
    EXPECT_EQ(data.GetColour(28), TrueColourPixel({90, 90, 90}));
    EXPECT_EQ(data.GetColour(29), 0);
    EXPECT_EQ(data.GetColour(-1), 0);

    // The table is full: a second fill changes nothing.
    data.AddColours();
    EXPECT_EQ(data.colours.Count(), SStaticData::COLOUR_COUNT);
    EXPECT_EQ(data.GetColour(0), TrueColourPixel(kTable[0]));
    EXPECT_EQ(NextRequest(host), hostRequests);
}

TEST_F(StaticData, SharedResourcesAreMadeOnTheLibraryConnectionAndFreedThere)
{
    unsigned long const hostRequests = NextRequest(host);
    XSync(library, False);
    int const libraryFonts = vqtest::ResourceCount(library, "FONT");
    {
        SStaticData data;
        data.AddColours();
        vorn::gui::context::SDrawFont* small = data.FindFont(8);
        vorn::gui::context::SDrawFont* large = data.FindFont(14);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->GetDisplay(), library);
        EXPECT_EQ(large->GetDisplay(), library);
        EXPECT_EQ(data.FindFont(8), small);
        EXPECT_EQ(data.fonts.GetCount(), 2);

        int const c24 = data.GetColour(24);
        vorn::gui::context::SDrawBrush* brush = data.FindBrush(c24);
        EXPECT_EQ(brush->GetEffectiveColour(), c24);
        EXPECT_EQ(data.FindBrush(c24), brush);
        vorn::gui::context::SDrawPen* pen = data.FindPen(c24);
        EXPECT_EQ(pen->GetColour(), c24);
        EXPECT_EQ(data.FindPen(c24), pen);

        XSync(library, False);
        EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryFonts + 2);
    }
    XSync(library, False);
    EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryFonts);
    // Not one request went to the host's connection, from building to freeing.
    EXPECT_EQ(NextRequest(host), hostRequests);
}

// The load and unload steps of the library: built on the library's
// connection, freed while it is still open, and never a request to the host.
TEST_F(StaticData, TheProcessWideObjectIsBuiltAndFreedOnTheLibraryConnection)
{
    unsigned long const hostRequests = NextRequest(host);
    XSync(library, False);
    int const libraryFonts = vqtest::ResourceCount(library, "FONT");
    EXPECT_EQ(&statdata, &::StaticData());
    for (int cycle = 0; cycle < 2; ++cycle) {
        BuildStaticData();
        ASSERT_EQ(statdata.colours.Count(), SStaticData::COLOUR_COUNT);
        EXPECT_EQ(statdata.GetColour(24), TrueColourPixel({77, 81, 84}));
        EXPECT_EQ(statdata.FindFont(10)->GetDisplay(), library);
        statdata.FindFont(7);
        XSync(library, False);
        EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryFonts + 2);
        FreeStaticData();
        FreeStaticData();
        XSync(library, False);
        EXPECT_EQ(vqtest::ResourceCount(library, "FONT"), libraryFonts);
    }
    EXPECT_EQ(NextRequest(host), hostRequests);
}

// A queue read by position (Peek) counts from its oldest item, wrapped or not.
TEST(FifoPeek, ReadsInPushOrderAcrossTheWrap)
{
    SFifo<int, 3> fifo;
    int taken = 0;
    fifo.Push(1);
    fifo.Push(2);
    fifo.Push(3);
    fifo.Pop(taken);
    fifo.Pop(taken);
    fifo.Push(4);
    fifo.Push(5);
    ASSERT_EQ(fifo.Count(), 3);
    int const expected[] = {3, 4, 5};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(fifo.Peek(k), nullptr);
        EXPECT_EQ(*fifo.Peek(k), expected[k]);
    }
    EXPECT_EQ(fifo.Peek(3), nullptr);
    EXPECT_EQ(fifo.Peek(-1), nullptr);
}

}  // namespace
