// The monitor layout: Xinerama screens, work areas of several X screens, the
// split of one screen by its shape, the look-ups that centre windows, and the
// layout the system facts gather at load.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"
#include "framework/system/SSystemData.h"

#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

// Checks how SDisplay arrives at its list of monitors and how the look-ups use it. The geometry
// tests feed sizes straight into SplitScreen, and the look-ups work on one fixed layout of two
// monitors. The layout tests gather from a connection instead, with Xinerama, with work areas set
// by the test, or with no display at all. Tests on the library's connection open it first and keep
// windows and facts in an inner scope, so these are destroyed before it is closed.
VQ_PRIVATE_X_SERVER();

using vorn::gui::SDisplay;
using Rect = SDisplay::Rect;
using Pt = SDisplay::Pt;

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Turns the list into one string, so a single comparison covers count, order and values and a
// failure prints readable numbers. The last two numbers are the right and bottom edges, not a
// width and height.
std::string Describe(std::vector<Rect> const& rects)
{
    std::string text;
    for (Rect const& r : rects)
        text += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom) + ")";
    return text;
}

// A window manager's work area on one root: x, y, width, height as format-32 longs.
void SetWorkArea(Display* display, int screen, std::vector<long> values, int format = 32)
{
    // False creates the atom if it does not exist yet, which is needed because no window manager
    // has published the property on these servers.
    Atom const workArea = XInternAtom(display, "_NET_WORKAREA", False);
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, and format 16
    // data as an array of short, so the buffer has to match the format. Any format other than 32
    // takes the short buffer here.
    std::vector<short> shorts(values.begin(), values.end());
    unsigned char const* data = format == 32 ? reinterpret_cast<unsigned char const*>(values.data())
                                             : reinterpret_cast<unsigned char const*>(shorts.data());
    // The length counts items, not bytes. Replace mode lets a later call overwrite the area set
    // before.
    XChangeProperty(display, RootWindow(display, screen), workArea, XA_CARDINAL, format, PropModeReplace, data,
                    static_cast<int>(values.size()));
    XSync(display, False);
}

// 2560 by 1024 splits into two monitors of 1280 by 1024 that share the edge x = 1280; the look-up
// tests rely on these numbers.
SDisplay TwoSideBySide()
{
    SDisplay layout;
    layout.SplitScreen(2560, 1024);
    return layout;
}

}  // namespace

// The bands in these rows have the shape 5:4. A height of 1080 gives a width of 1350, so 3840
// holds about 2.8 bands and becomes three, while 1920 holds about 1.4 and stays whole. Tall
// screens are stacked the same way: a width of 1280 gives bands 1024 high.
TEST(MonitorSplit, OneScreenIsSplitByItsShape)
{
    struct Case {
        int width;
        int height;
        bool split;
        std::vector<Rect> monitors;
    } const cases[] = {
        {2560, 1024, true, {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}},
        {1280, 2048, true, {{0, 0, 1280, 1024}, {0, 1024, 1280, 2048}}},
        {1280, 3072, true, {{0, 0, 1280, 1024}, {0, 1024, 1280, 2048}, {0, 2048, 1280, 3072}}},
        {2560, 1080, true, {{0, 0, 1350, 1080}, {1350, 0, 2700, 1080}}},
        // The last band may reach past the screen's edge.
        {3840, 1080, true, {{0, 0, 1350, 1080}, {1350, 0, 2700, 1080}, {2700, 0, 4050, 1080}}},
        {1920, 1080, false, {{0, 0, 1920, 1080}}},
        {1600, 1200, false, {{0, 0, 1600, 1200}}},
        {1280, 1024, false, {{0, 0, 1280, 1024}}},
        // Sizes from a bad reply: one monitor, never a division by zero.
        {0, 1024, false, {{0, 0, 0, 1024}}},
        {1280, 0, false, {{0, 0, 1280, 0}}},
        {-5, -7, false, {{0, 0, 0, 0}}},
    };
    for (Case const& c : cases) {
        SDisplay layout;
        layout.SplitScreen(c.width, c.height);
        std::string const what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(Describe(layout.GetMonitors()), Describe(c.monitors)) << what;
        EXPECT_EQ(layout.GetCount(), static_cast<int>(c.monitors.size())) << what;
        EXPECT_EQ(layout.IsSplit(), c.split) << what;
        // The bounds are those of the screen, with negative sizes raised to 0, and not the union
        // of the bands: for 2560x1080 the last band ends at 2700 but the bounds end at 2560.
        EXPECT_EQ(layout.GetBounds(), (Rect{0, 0, c.width > 0 ? c.width : 0, c.height > 0 ? c.height : 0})) << what;
    }
}

// Right and bottom edges count as inside, so a point on a shared edge lies in two monitors and the
// order of the list decides.
TEST(MonitorLookUp, FirstMonitorContainingThePointEdgesIncluded)
{
    SDisplay const layout = TwoSideBySide();
    struct Case {
        Pt point;
        Rect monitor;
    } const cases[] = {
        {{1920, 512}, {1280, 0, 2560, 1024}},
        {{1280, 512}, {0, 0, 1280, 1024}},  // the shared edge belongs to the left one
        {{0, 1024}, {0, 0, 1280, 1024}},
        {{2560, 1024}, {1280, 0, 2560, 1024}},
        {{5000, -3}, {0, 0, 1280, 1024}},  // outside every monitor: the first
    };
    for (Case const& c : cases)
        EXPECT_EQ(layout.MonitorRect(c.point), c.monitor) << c.point.x << "," << c.point.y;
}

TEST(MonitorLookUp, CentresABoxOnTheMonitorOfItsPoint)
{
    SDisplay const layout = TwoSideBySide();
    // Worked out as 1280 + (1280 - 320) / 2 = 1760 and (1024 - 240) / 2 = 392. The point selects
    // the monitor and has no other effect on the result.
    EXPECT_EQ(layout.CenteredPosition(Pt{1920, 512}, 320, 240), (Pt{1760, 392}));
    EXPECT_EQ(layout.CenteredPosition(Pt{100, 100}, 320, 240), (Pt{480, 392}));
    // Odd leftovers halve towards minus infinity; a box larger than its monitor starts before it.
    EXPECT_EQ(layout.CenteredPosition(Pt{100, 100}, 321, 1025), (Pt{479, -1}));
}

TEST(MonitorLookUp, CentresAWindowOnTheMonitorOfItsCentre)
{
    vorn::gui::InitThreads();
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    Display* display = vorn::gui::LibraryDisplay();
    {
        // The inner scope destroys the window while the library's connection is still open.
        SDisplay layout = TwoSideBySide();
        // A top-level window whose centre (1860, 420) lies on the right monitor.
        vorn::gui::SWindow window(nullptr, nullptr, 7, "centred", vorn::gui::STYLE_TOPLEVEL, 1700, 300, 320, 240, 0,
                                  false);
        ASSERT_NE(window.GetWindow(), 0u);
        EXPECT_EQ(layout.MonitorRect(&window), (Rect{1280, 0, 2560, 1024}));
        layout.CenterOnWindow(&window);
        EXPECT_EQ(window.GetPosition(), (Rect{1760, 392, 2080, 632}));
        int x = 0;
        int y = 0;
        Window child = 0;
        // Asks the server where the window's origin lies on the root, so the move is proved to
        // have reached the server and not just the position stored in the object.
        XTranslateCoordinates(display, window.GetWindow(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        EXPECT_EQ(x, 1760);
        EXPECT_EQ(y, 392);

        // The window now sits on the right monitor, but the given point lies on the left one and
        // takes precedence over the window's centre.
        layout.CenterOnWindow(&window, Pt{100, 100});
        EXPECT_EQ(window.GetPosition(), (Rect{480, 392, 800, 632}));
        // A null window is accepted and nothing is moved; the look-up below answers with the first
        // monitor for a null control.
        layout.CenterOnWindow(nullptr);
        layout.CenterOnWindow(nullptr, Pt{1, 1});
        EXPECT_EQ(layout.MonitorRect(static_cast<vorn::gui::SControl*>(nullptr)), (Rect{0, 0, 1280, 1024}));
    }
    vorn::gui::CloseLibraryDisplay();
}

// The private server has one screen of 1280 by 1024, which is exactly one 5:4 band, so the layout
// stays unsplit.
TEST(MonitorLayout, OneScreenAnswersThroughXinerama)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    SDisplay layout;
    layout.AllMonitorRects(display.get());
    EXPECT_EQ(Describe(layout.GetMonitors()), "(0,0,1280,1024)");
    EXPECT_EQ(layout.GetCount(), 1);
    EXPECT_FALSE(layout.IsSplit());
    EXPECT_EQ(layout.GetBounds(), (Rect{0, 0, 1280, 1024}));
    EXPECT_TRUE(layout.GetInfos().empty());
}

TEST(MonitorLayout, XineramaGivesOneMonitorPerScreen)
{
    // Xvfb puts every Xinerama screen at the origin; the layout takes them as reported.
    vqtest::XvfbServer server({"+xinerama", "-screen", "0", "1280x1024x24", "-screen", "1", "1600x900x24"});
    ASSERT_TRUE(server.Running());
    DisplayPtr display(XOpenDisplay(server.Name().c_str()));
    ASSERT_TRUE(display);
    SDisplay layout;
    layout.AllMonitorRects(display.get());
    EXPECT_EQ(Describe(layout.GetMonitors()), "(0,0,1280,1024)(0,0,1600,900)");
    EXPECT_EQ(layout.GetCount(), 2);
    EXPECT_FALSE(layout.IsSplit());
    // The right edge comes from the second screen and the bottom edge from the first, so the
    // bounds match neither monitor.
    EXPECT_EQ(layout.GetBounds(), (Rect{0, 0, 1600, 1024}));
}

TEST(MonitorLayout, SeveralScreensUseTheirWorkAreas)
{
    vqtest::XvfbServer server({"-screen", "0", "2560x1024x24", "-screen", "1", "1024x768x24"});
    ASSERT_TRUE(server.Running());
    DisplayPtr display(XOpenDisplay(server.Name().c_str()));
    ASSERT_TRUE(display);
    ASSERT_EQ(ScreenCount(display.get()), 2);

    // No work areas published (no window manager): the default screen, split by its shape.
    SDisplay layout;
    layout.AllMonitorRects(display.get());
    EXPECT_EQ(Describe(layout.GetMonitors()), "(0,0,1280,1024)(1280,0,2560,1024)");
    EXPECT_TRUE(layout.IsSplit());

    // The property holds a width and height, while the layout holds edges: 24 + 1000 gives the
    // bottom 1024, and 16 + 1008 gives the right edge 1024 of the second area.
    SetWorkArea(display.get(), 0, {0, 24, 2560, 1000});
    SetWorkArea(display.get(), 1, {16, 0, 1008, 768});
    // The same object gathers again, and the new result must replace the split one, including its
    // split flag.
    layout.AllMonitorRects(display.get());
    EXPECT_EQ(Describe(layout.GetMonitors()), "(0,24,2560,1024)(16,0,1024,768)");
    EXPECT_EQ(layout.GetCount(), 2);
    EXPECT_FALSE(layout.IsSplit());
    EXPECT_EQ(layout.GetBounds(), (Rect{0, 0, 2560, 1024}));

    // A work area of the wrong shape contributes nothing.
    struct Bad {
        char const* what;
        std::vector<long> values;
        int format;
    } const bad[] = {{"three items", {0, 0, 1024}, 32}, {"format 16", {0, 0, 1024, 768}, 16}};
    for (Bad const& b : bad) {
        // Just screen 1 is overwritten. Screen 0 keeps its valid area, so one usable area is
        // enough to avoid falling back to the split of the default screen.
        SetWorkArea(display.get(), 1, b.values, b.format);
        layout.AllMonitorRects(display.get());
        EXPECT_EQ(Describe(layout.GetMonitors()), "(0,24,2560,1024)") << b.what;
    }
}

// Even without a display the list has one entry, so code that reads the first monitor finds a
// rectangle, though an empty one.
TEST(MonitorLayout, NoDisplayGivesOneEmptyMonitor)
{
    SDisplay layout;
    layout.AllMonitorRects(nullptr);
    EXPECT_EQ(Describe(layout.GetMonitors()), "(0,0,0,0)");
    EXPECT_EQ(layout.GetCount(), 1);
}

TEST(MonitorLayout, SystemFactsGatherItOnceAtLoad)
{
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    {
        vorn::system::SSystemData facts;
        // Constructing the facts gathers nothing; the layout exists from the first
        // getDisplayInfos() on.
        EXPECT_EQ(facts.GetMonitors(), nullptr);
        facts.getDisplayInfos();
        SDisplay* layout = facts.GetMonitors();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(Describe(layout->GetMonitors()), "(0,0,1280,1024)");
        // The static accessor hands out the object held by the facts and not a copy.
        EXPECT_EQ(SDisplay::GetLayout(), layout);
        facts.getDisplayInfos();
        // A second call keeps the same object, so pointers handed out earlier stay valid.
        EXPECT_EQ(facts.GetMonitors(), layout);
    }
    // Destroying the facts must also clear the static pointer, or later look-ups would reach a
    // dead layout.
    EXPECT_EQ(SDisplay::GetLayout(), nullptr);
    vorn::gui::CloseLibraryDisplay();
}
