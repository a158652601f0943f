// The editor's orange arrow as the event procedure switches it: on when the
// pointer enters the editor's windows or presses in them, off when it
// leaves, read back from the server (XFixes) on the host's frame; and the
// server's answers about the pointer that decide it: one answer serves the
// events made before it was asked, and nothing looks into a host's queue.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/widgets/SCursor.h"

#include "framework/gui/windows/SThreadDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

// The toolkit's calls of a few Xlib functions, as the real ones see them: the
// definitions here come first for the toolkit (linked in statically), record
// the call and go on to the library's own.
namespace spy {

struct PointerQuery {
    Display* display;
    Window window;
    unsigned long asked;  // the serial of the query
};

std::mutex lock;
std::vector<PointerQuery> queries;
std::vector<Display*> queueLooks;  // XEventsQueued and XPeekEvent
std::vector<Window> cursorsDefined;  // the windows of XDefineCursor

std::vector<PointerQuery> QueriesOn(Display* display)
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<PointerQuery> on;
    for (PointerQuery const& query : queries)
        if (query.display == display) on.push_back(query);
    return on;
}

int LooksInto(Display* display)
{
    std::lock_guard<std::mutex> guard(lock);
    int looks = 0;
    for (Display* looked : queueLooks)
        looks += looked == display;
    return looks;
}

int DefinesOn(Window window)
{
    std::lock_guard<std::mutex> guard(lock);
    int defines = 0;
    for (Window defined : cursorsDefined)
        defines += defined == window;
    return defines;
}

void Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    queries.clear();
    queueLooks.clear();
    cursorsDefined.clear();
}

template <typename Function>
Function Real(char const* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace spy

extern "C" Bool XQueryPointer(Display* display, Window window, Window* root, Window* child, int* rootX, int* rootY,
                              int* x, int* y, unsigned int* mask)
{
    static auto const real = spy::Real<decltype(&XQueryPointer)>("XQueryPointer");
    {
        std::lock_guard<std::mutex> guard(spy::lock);
        spy::queries.push_back({display, window, NextRequest(display)});
    }
    return real(display, window, root, child, rootX, rootY, x, y, mask);
}

extern "C" int XDefineCursor(Display* display, Window window, Cursor cursor)
{
    static auto const real = spy::Real<decltype(&XDefineCursor)>("XDefineCursor");
    {
        std::lock_guard<std::mutex> guard(spy::lock);
        spy::cursorsDefined.push_back(window);
    }
    return real(display, window, cursor);
}

extern "C" int XEventsQueued(Display* display, int mode)
{
    static auto const real = spy::Real<decltype(&XEventsQueued)>("XEventsQueued");
    {
        std::lock_guard<std::mutex> guard(spy::lock);
        spy::queueLooks.push_back(display);
    }
    return real(display, mode);
}

extern "C" int XPeekEvent(Display* display, XEvent* event)
{
    static auto const real = spy::Real<decltype(&XPeekEvent)>("XPeekEvent");
    {
        std::lock_guard<std::mutex> guard(spy::lock);
        spy::queueLooks.push_back(display);
    }
    return real(display, event);
}

namespace {

using vorn::gui::SCursor;

class CursorEventsTest : public vqtest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        input = std::make_unique<vqtest::XTestInput>(display);
        ASSERT_TRUE(input->Available());
        // The host's frame at (400, 300), the editor's panel filling its left part.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        frame = XCreateWindow(display, DefaultRootWindow(display), 400, 300, 200, 172, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, frame);
        panel = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()), "panel",
                                       0, 0, 0, 156, 172, static_cast<int>(frame), false);
        panel->Show();
        cursor = new SCursor();
        cursor->SetWindow(frame);
        cursor->CreateDefault();
        globals.cursor = cursor;
        input->MoveTo(0, 0);
        Pump();
    }

    void TearDown() override
    {
        globals.cursor = nullptr;
        delete cursor;
        delete panel;
        XDestroyWindow(display, frame);
        WidgetTest::TearDown();
    }

    // Whether the server shows the arrow now.
    bool ArrowShown()
    {
        XSync(display, False);
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image) return false;
        bool arrow = image->width == 24 && image->height == 24 && image->xhot == 0 && image->yhot == 0;
        // The orange inside the arrow (row 2, column 1) and the black tip.
        arrow = arrow && (image->pixels[2 * 24 + 1] & 0xFFFFFFFFUL) == 0xFFFF7F00UL &&
            (image->pixels[0] & 0xFFFFFFFFUL) == 0xFF000000UL;
        XFree(image);
        return arrow;
    }

    std::unique_ptr<vqtest::XTestInput> input;
    Window frame = 0;
    vorn::gui::SWindow* panel = nullptr;
    SCursor* cursor = nullptr;
};

TEST_F(CursorEventsTest, OnWhenEnteringOffWhenLeaving)
{
    EXPECT_FALSE(ArrowShown());
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    EXPECT_TRUE(ArrowShown());
    // Moving within keeps it.
    input->MoveTo(panel->GetWindow(), 60, 70);
    Pump();
    EXPECT_TRUE(ArrowShown());
    // Out of the editor and the frame.
    input->MoveTo(10, 10);
    Pump();
    EXPECT_FALSE(ArrowShown());
    // Back in.
    input->MoveTo(panel->GetWindow(), 20, 20);
    Pump();
    EXPECT_TRUE(ArrowShown());
}

TEST_F(CursorEventsTest, LeavingTheEditorForTheHostsPartOfTheFrame)
{
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    ASSERT_TRUE(ArrowShown());
    // The frame's own part right of the panel: the host's cursor shows.
    input->MoveTo(frame, 180, 50);
    Pump();
    EXPECT_FALSE(ArrowShown());
}

TEST_F(CursorEventsTest, APressSetsItAgain)
{
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    cursor->Free();  // as if something had taken it off meanwhile
    ASSERT_FALSE(ArrowShown());
    input->Press(1);
    Pump();
    EXPECT_TRUE(ArrowShown());
    input->Release(1);
    Pump();
    EXPECT_TRUE(ArrowShown());  // released inside
}

// A control mapped while the pointer rests in the panel beside it: the
// pointer is not within the control (its place in the panel counts), so the
// arrow that was taken off stays off; one mapped under the pointer sets it.
TEST_F(CursorEventsTest, AControlMappedBesideThePointerLeavesItOff)
{
    input->MoveTo(panel->GetWindow(), 30, 20);
    Pump();
    ASSERT_TRUE(ArrowShown());
    cursor->Free();
    ASSERT_FALSE(ArrowShown());
    auto* beside = new vorn::gui::SControl(&globals, panel, static_cast<unsigned int>(globals.NextIdentifier()),
                                           "beside", 0, 100, 10, 50, 50, static_cast<int>(panel->GetWindow()), false);
    panel->Add(beside);
    beside->Show();
    Pump();
    EXPECT_FALSE(ArrowShown()) << "the pointer is 70 pixels left of the control";
    auto* under = new vorn::gui::SControl(&globals, panel, static_cast<unsigned int>(globals.NextIdentifier()), "under",
                                          0, 10, 10, 50, 50, static_cast<int>(panel->GetWindow()), false);
    panel->Add(under);
    under->Show();
    Pump();
    EXPECT_TRUE(ArrowShown());
}

// A control inside a window of the toolkit (which owns it), not mapped yet.
vorn::gui::SControl* AddControl(SGlobals& globals, vorn::gui::SWindow* parent, int x, int y, int width, int height)
{
    auto* control =
        new vorn::gui::SControl(&globals, parent, static_cast<unsigned int>(globals.NextIdentifier()), "control", 0, x,
                                y, width, height, static_cast<int>(parent->GetWindow()), false);
    parent->Add(control);
    return control;
}

vorn::gui::SWindow* AddWindow(SGlobals& globals, vorn::gui::SWindow* parent, int x, int y, int width, int height)
{
    auto* window =
        new vorn::gui::SWindow(&globals, parent, static_cast<unsigned int>(globals.NextIdentifier()), "window", 0, x, y,
                               width, height, static_cast<int>(parent->GetWindow()), false);
    parent->Add(window);
    return window;
}

// A map notification of the control as the server would make it, with the
// serial of the last request the server had read then.
void DeliverMap(vorn::gui::SControl* control, unsigned long serial)
{
    XEvent map{};
    map.xmap.type = MapNotify;
    map.xmap.serial = serial;
    map.xmap.display = control->GetDisplay();
    map.xmap.event = control->GetWindow();
    map.xmap.window = control->GetWindow();
    vorn::gui::SControl::eventProc(&map);
}

// One answer of the server serves the events made before it was asked; an
// event made after the request was sent (its serial at least the query's), or
// one that carries no serial, needs a new answer.
TEST_F(CursorEventsTest, AKeptAnswerServesOnlyEventsMadeBeforeIt)
{
    vorn::gui::SControl* const control = AddControl(globals, panel, 10, 10, 50, 50);
    control->Show();
    input->MoveTo(panel->GetWindow(), 20, 20);
    Pump();
    struct Case {
        char const* name;
        long fromAsked;  // the event's serial against the kept answer's
        bool zero;  // serial 0 instead
        bool asks;
    };
    Case const cases[] = {
        {"made before the answer", -1, false, false},
        {"long before the answer", -100, false, false},
        {"with the answer's own serial", 0, false, true},
        {"made after the answer", 1, false, true},
        {"without a serial", 0, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        spy::Clear();
        DeliverMap(control, NextRequest(display));
        std::vector<spy::PointerQuery> const first = spy::QueriesOn(display);
        ASSERT_EQ(first.size(), 1u) << "a fresh event asks";
        unsigned long const asked = first[0].asked;
        DeliverMap(control, c.zero ? 0 : static_cast<unsigned long>(static_cast<long>(asked) + c.fromAsked));
        EXPECT_EQ(spy::QueriesOn(display).size(), c.asks ? 2u : 1u);
    }
}

// A panel mapped with its controls: their map notifications all come from
// requests sent before the first of them is handled, so one answer serves all.
TEST_F(CursorEventsTest, MappingAPanelWithItsControlsAsksOnce)
{
    input->MoveTo(panel->GetWindow(), 20, 20);
    Pump();
    auto* second = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()),
                                          "second", 0, 0, 0, 156, 172, static_cast<int>(frame), false);
    vorn::gui::SWindow* const inner = AddWindow(globals, second, 30, 30, 60, 60);
    for (int i = 0; i < 4; ++i)
        AddControl(globals, second, 4 + 36 * i, 100, 30, 30)->Show();
    AddControl(globals, inner, 5, 5, 20, 20)->Show();
    inner->Show();
    spy::Clear();
    second->Show();
    Pump();
    EXPECT_EQ(spy::QueriesOn(display).size(), 1u);
    delete second;
    Pump();
}

// The arrow set (or not) when a control is mapped, by where the pointer is:
// edges included, in controls nested inside controls and in a popup on the
// root window, whose place in its parent says nothing of where it is.
TEST_F(CursorEventsTest, AControlMappedUnderThePointerSetsTheArrow)
{
    enum Shape { Plain, Nested, Popup, Moved };
    struct Case {
        char const* name;
        Shape shape;
        int x, y;  // the pointer, in the panel (in the popup for Popup)
        bool arrow;
    };
    // Plain: 50 x 50 at (10, 10). Nested: 20 x 20 at (5, 5) in 60 x 60 at (30, 30).
    // Popup: 40 x 30 at (600, 100) on the root, a child of the panel. Moved: a
    // plain 50 x 50 child of the panel whose window was moved to (10, 10) of the root.
    Case const cases[] = {
        {"plain, top left corner", Plain, 10, 10, true},
        {"plain, bottom right edge", Plain, 60, 60, true},
        {"plain, just left", Plain, 9, 30, false},
        {"plain, just below", Plain, 30, 61, false},
        {"nested, top left corner", Nested, 35, 35, true},
        {"nested, bottom right edge", Nested, 55, 55, true},
        {"nested, just right", Nested, 56, 40, false},
        {"nested, in its parent only", Nested, 70, 70, false},
        {"popup, inside", Popup, 20, 15, true},
        {"popup, where its place would be in the panel", Popup, -1, -1, false},
        {"moved, inside", Moved, 20, 20, true},
        {"moved, where its place would be in the panel", Moved, -1, -1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::gui::SControl* made = nullptr;
        vorn::gui::SControl* mapped = nullptr;
        if (c.shape == Plain || c.shape == Moved) {
            made = mapped = AddControl(globals, panel, 10, 10, 50, 50);
            if (c.shape == Moved) made->Reparent(static_cast<int>(DefaultRootWindow(display)));
        } else if (c.shape == Nested) {
            vorn::gui::SWindow* const middle = AddWindow(globals, panel, 30, 30, 60, 60);
            middle->Show();
            made = middle;
            mapped = AddControl(globals, middle, 5, 5, 20, 20);
        } else {
            made = mapped =
                new vorn::gui::SControl(&globals, panel, static_cast<unsigned int>(globals.NextIdentifier()), "popup",
                                        vorn::gui::STYLE_POPUP, 600, 100, 40, 30, 0, false);
            panel->Add(made);
        }
        if (c.shape == Popup && c.x >= 0) {
            input->MoveTo(600 + c.x, 100 + c.y);
        } else if (c.shape == Moved) {
            input->MoveTo(c.x >= 0 ? c.x : 400 + 20, c.x >= 0 ? c.y : 300 + 20);
        } else if (c.shape == Popup) {
            // Where (20, 15) of a child at (600, 100) of the panel would be: the
            // panel lies at (400, 300) on the root.
            input->MoveTo(400 + 620, 300 + 115);
        } else {
            input->MoveTo(panel->GetWindow(), c.x, c.y);
        }
        Pump();
        cursor->Free();
        Pump();  // nothing of the move may come later
        cursor->Free();
        ASSERT_FALSE(ArrowShown());
        spy::Clear();
        mapped->Show();
        Pump();
        // Over a window on the root the root's cursor shows: the arrow is set
        // on the frame all the same.
        EXPECT_EQ(spy::DefinesOn(frame) > 0, c.arrow);
        if (c.shape == Plain || c.shape == Nested) {
            EXPECT_EQ(ArrowShown(), c.arrow);
        }
        panel->Remove(made, true);
        Pump();
    }
}

// A control unmapped with the pointer in its parent: the pointer is left in
// the parent, which shows the arrow.
TEST_F(CursorEventsTest, AControlUnmappedWithThePointerInItsParentSetsTheArrow)
{
    struct Case {
        char const* name;
        Window in;
        int x, y;
        bool arrow;
    };
    Case const cases[] = {
        {"over the control", 0, 30, 30, true},
        {"in the parent beside it", 0, 120, 120, true},
        {"in the host's part of the frame", frame, 180, 50, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::gui::SControl* const control = AddControl(globals, panel, 10, 10, 50, 50);
        control->Show();
        input->MoveTo(c.in ? c.in : panel->GetWindow(), c.x, c.y);
        Pump();
        cursor->Free();
        ASSERT_FALSE(ArrowShown());
        control->Hide();
        Pump();
        EXPECT_EQ(ArrowShown(), c.arrow);
        panel->Remove(control, true);
        Pump();
    }
}

// Exposures on a host's connection: its queue is the host's, so nothing of
// the toolkit counts or peeks at what waits there (on the library's own
// connection it does, to paint a series once).
TEST_F(CursorEventsTest, NothingLooksIntoAHostsQueue)
{
    Display* const host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    Window const hostFrame = XCreateSimpleWindow(host, DefaultRootWindow(host), 100, 100, 156, 172, 0, 0, 0);
    XMapWindow(host, hostFrame);
    XSync(host, False);
    vorn::gui::SWindow* hosted = nullptr;
    {
        vorn::gui::SThreadDisplay handed(host);
        hosted = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()),
                                        "hosted", 0, 0, 0, 156, 172, static_cast<int>(hostFrame), false);
        for (int i = 0; i < 4; ++i)
            AddControl(globals, hosted, 4 + 36 * i, 20, 30, 30)->Show();
    }
    spy::Clear();
    hosted->Show();
    // Covered and uncovered: exposures of every window, in series.
    for (int round = 0; round < 3; ++round) {
        Window const cover = XCreateSimpleWindow(host, DefaultRootWindow(host), 100, 100, 156, 172, 0, 0, 0);
        XMapRaised(host, cover);
        XDestroyWindow(host, cover);
    }
    XSync(host, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int handled = 0;
    while (XPending(host)) {
        XEvent event;
        XNextEvent(host, &event);
        handled += event.type == Expose;
        vorn::gui::SControl::eventProc(&event);
    }
    EXPECT_GT(handled, 4);
    EXPECT_EQ(spy::LooksInto(host), 0);

    // The same on the library's connection is looked at (the spy sees it).
    XClearArea(display, panel->GetWindow(), 0, 0, 0, 0, True);
    Pump();
    EXPECT_GT(spy::LooksInto(display), 0);

    delete hosted;
    XDestroyWindow(host, hostFrame);
    XCloseDisplay(host);
}

TEST_F(CursorEventsTest, WithoutACursorNothingHappens)
{
    globals.cursor = nullptr;
    input->MoveTo(panel->GetWindow(), 50, 50);
    Pump();
    EXPECT_FALSE(ArrowShown());
    input->Click(1);
    Pump();
    EXPECT_FALSE(ArrowShown());
}

}  // namespace
