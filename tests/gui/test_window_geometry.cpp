// Geometry, visibility, reparenting, centring, focus, the rounded shape and the
// window-manager requests, each read back from the server; and the stand-alone
// loop and window close, which return instead of ending the process.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "editor/SGlobals.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SGeometryConversion.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/extensions/shape.h>

#include <climits>
#include <memory>

// Drives controls through the library's display and reads the outcome back through the observer's,
// so that the server's state is compared with what the control believes. Make builds the control
// under test, and Attributes flushes the library's requests before it queries, because a request
// still in the buffer would leave the observer looking at the old state. The tests run on one X
// server and change things that outlast a control: the input focus, the event mask of the root
// window and the current monitor layout. The mask and the layout are put back by the tests that
// change them.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Observer;
using wintest::Recorder;

// The host window argument is 0, so a control without a parent lands directly under the root. The
// caller owns the control, and a parent passed in has to outlive it; the tests get this by
// declaring the frame first.
std::unique_ptr<Recorder> Make(int style, int x, int y, int width, int height, SControl* parent = nullptr)
{
    Library();
    return std::make_unique<Recorder>(nullptr, parent, 1, "geometry", style, x, y, width, height, 0, false);
}

XWindowAttributes Attributes(Window window)
{
    // XSync waits until the server has handled what was sent. False keeps events already queued
    // for the library, which Pump delivers later.
    XSync(Library(), False);
    // Zeroed so that a failed query gives fixed values to compare instead of stack contents.
    XWindowAttributes attributes{};
    XGetWindowAttributes(Observer(), window, &attributes);
    return attributes;
}

TEST(WindowGeometry, MovesAndSizesKeepRectanglesAndServerInStep)
{
    // A Rect holds edges, not a size: 100 x 50 at 20,30 is {20, 30, 120, 80}. Moving by 10,5
    // shifts all four edges, to {30, 35, 130, 85}.
    auto control = Make(0, 20, 30, 100, 50);
    control->Move(10, 5);
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{30, 35, 130, 85}));
    XWindowAttributes a = Attributes(control->GetWindow());
    EXPECT_EQ(a.x, 30);
    EXPECT_EQ(a.y, 35);
    // SetPosition is absolute where Move is relative; both leave the size at 100 x 50.
    control->SetPosition(0, 0);
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{0, 0, 100, 50}));
    SControl::Point offset{-4, 6};
    control->Move(offset);
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{-4, 6, 96, 56}));

    // The left and top edges stay, the others are derived anew: -4 + 40 = 36 and 6 + 20 = 26. The
    // client rectangle starts at 0,0 wherever the window is.
    control->SetSize(40, 20);
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{-4, 6, 36, 26}));
    EXPECT_EQ(control->GetClient(), (SControl::Rect{0, 0, 40, 20}));
    a = Attributes(control->GetWindow());
    EXPECT_EQ(a.x, -4);
    EXPECT_EQ(a.width, 40);
    EXPECT_EQ(a.height, 20);

    // Sizes the wire refuses: the server gets 1 x 1, the rectangles the truth.
    control->SetSize(0, -3);
    EXPECT_EQ(control->GetClient(), (SControl::Rect{0, 0, 0, -3}));
    a = Attributes(control->GetWindow());
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.height, 1);

    // Offsets that would overflow stop at the limits.
    control->Move(INT_MAX, INT_MIN);
    // The size 0 x -3 left the edges at {-4, 6, -4, 3}. Adding INT_MAX to -4 and INT_MIN to 6 or 3
    // still fits an int, so this first move is exact; the second one has to be clamped.
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{INT_MAX - 4, INT_MIN + 6, INT_MAX - 4, INT_MIN + 3}));
    control->Move(INT_MAX, INT_MIN);
    // Left and right are clamped one by one, as are top and bottom, so the edges meet and the old
    // height of -3 is lost.
    EXPECT_EQ(control->GetPosition(), (SControl::Rect{INT_MAX, INT_MIN, INT_MAX, INT_MIN}));
    control->SetSize(INT_MAX, INT_MAX);
    EXPECT_EQ(control->GetPosition().right, INT_MAX);
    // Sends out the requests made with extreme coordinates, so that an error they cause arrives
    // while this test is still running.
    XSync(Library(), False);
}

TEST(WindowGeometry, ShowAndHide)
{
    Display* display = Library();
    auto control = Make(0, 0, 0, 30, 30);
    wintest::Pump(display);
    // Throws away what was recorded while the window was created, so that the comparison below
    // sees just the drawing caused by Show.
    control->Take();

    control->Show();
    EXPECT_TRUE(control->HasState(STATE_VISIBLE));
    EXPECT_EQ(Attributes(control->GetWindow()).map_state, IsViewable);
    wintest::Pump(display);
    EXPECT_EQ(control->Take(), (std::vector<std::string>{"draw 0 0 30 30", "outlines 0 0 30 30"}));
    // Showing a window that is already visible must produce no event, so there is nothing left to
    // pump and no second drawing.
    control->Show();
    EXPECT_EQ(wintest::Pump(display), 0);

    control->Hide();
    EXPECT_FALSE(control->HasState(STATE_VISIBLE));
    EXPECT_EQ(Attributes(control->GetWindow()).map_state, IsUnmapped);
    // Consumes the events of the first Hide; otherwise they would be counted against the second
    // one, which has to cause none.
    wintest::Pump(display);
    control->Hide();
    EXPECT_EQ(wintest::Pump(display), 0);
}

TEST(WindowGeometry, ReparentKeepsThePlaceAndTheVisibility)
{
    Display* observer = Observer();
    auto frame = Make(0, 50, 60, 200, 200);
    auto control = Make(0, 7, 8, 20, 20, frame.get());
    frame->Show();
    control->Show();
    // 0 stands for the root window. The control keeps its numbers relative to the parent, 7,8, and
    // not its place on the screen, which was 57,68 inside the frame at 50,60.
    control->Reparent(0);
    XSync(Library(), False);
    EXPECT_EQ(wintest::ParentOf(observer, control->GetWindow()), DefaultRootWindow(observer));
    EXPECT_EQ(control->GetXParent(), DefaultRootWindow(observer));
    XWindowAttributes a = Attributes(control->GetWindow());
    EXPECT_EQ(a.x, 7);
    EXPECT_EQ(a.y, 8);
    EXPECT_EQ(a.map_state, IsViewable);

    control->Hide();
    // The cast loses nothing, since X resource ids leave the top three bits of 32 clear. This time
    // the control is hidden, and moving it must not map it again.
    control->Reparent(static_cast<int>(frame->GetWindow()));
    EXPECT_EQ(wintest::ParentOf(observer, control->GetWindow()), frame->GetWindow());
    EXPECT_EQ(Attributes(control->GetWindow()).map_state, IsUnmapped);
    EXPECT_FALSE(control->HasState(STATE_VISIBLE));
}

TEST(WindowGeometry, ReparentIntoAFrameThatIsGone)
{
    Display* observer = Observer();
    Window gone = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(observer, gone);
    // The destruction has to be complete before the library, on its own display, names the window;
    // without the wait the reparenting could still succeed.
    XSync(observer, False);
    auto control = Make(0, 0, 0, 20, 20);
    control->Show();
    testing::internal::CaptureStderr();
    control->Reparent(static_cast<int>(gone));
    // No sync stands between Reparent and this line, so Reparent itself has to wait for the
    // server's answer and report the error before it returns.
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("XError Message: BadWindow"), std::string::npos) << errors;
    EXPECT_NE(errors.find("could not be moved"), std::string::npos) << errors;
    // The refused move leaves the control where it was, under the root.
    EXPECT_EQ(wintest::ParentOf(observer, control->GetWindow()), DefaultRootWindow(observer));
}

TEST(WindowGeometry, CenteringOnTheMonitorLayout)
{
    SDisplay layout;
    layout.AllMonitorRects(Library());
    // SetLayout stores a pointer to a local object, so the previous layout has to be back in place
    // before this test returns.
    SDisplay* const previous = SDisplay::GetLayout();
    SDisplay::SetLayout(&layout);
    auto box = Make(STYLE_TOPLEVEL, 5, 5, 320, 240);
    box->Center();
    // The result fits an area of 1280 x 1024 at the origin: (1280 - 320) / 2 = 480 and (1024 -
    // 240) / 2 = 392.
    EXPECT_EQ(box->GetPosition(), (SControl::Rect{480, 392, 800, 632}));
    XWindowAttributes const a = Attributes(box->GetWindow());
    EXPECT_EQ(a.x, 480);
    EXPECT_EQ(a.y, 392);
    // The box is not centred on the point itself, which would put its left edge at 10 - 160 =
    // -150; it comes out at 480 again.
    SControl::Point p{10, 10};
    box->Center(p);
    EXPECT_EQ(box->GetPosition().left, 480);
    SDisplay::SetLayout(previous);
}

TEST(WindowGeometry, CoordinatesBetweenWindowAndScreen)
{
    auto frame = Make(0, 100, 200, 300, 300);
    auto control = Make(0, 10, 20, 50, 50, frame.get());
    frame->Show();
    control->Show();
    SControl::Point p{1, 2};
    control->GetClient2Screen(p);
    // The offsets add up through the parents: 1 + 10 + 100 = 111 and 2 + 20 + 200 = 222. Both
    // conversions change the point in place.
    EXPECT_EQ(p, (SControl::Point{111, 222}));
    control->GetScreen2Client(p);
    EXPECT_EQ(p, (SControl::Point{1, 2}));
    // GetScreenPosition gives the offset within the parent, 10,20, while GetTopPosition gives the
    // place of the outermost frame.
    EXPECT_EQ(control->GetScreenPosition(), (SControl::Point{10, 20}));
    EXPECT_EQ(control->GetTopPosition(), (SControl::Point{100, 200}));
}

// XGetInputFocus waits for a reply, so requests sent earlier on the same display have been handled
// by then and callers need no XSync. The result may also be None or PointerRoot instead of a real
// window.
Window FocusOf(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

TEST(WindowGeometry, FocusTakesAndGivesBack)
{
    Display* display = Library();
    auto other = Make(0, 0, 0, 20, 20);
    auto control = Make(0, 30, 0, 20, 20);
    other->Show();
    control->Show();
    // Gives the focus a known holder. The server refuses it for a window that is not viewable, so
    // both Show calls have to come first.
    XSetInputFocus(display, other->GetWindow(), RevertToNone, CurrentTime);
    XSync(display, False);

    // Taking the focus remembers who had it, and Focus(false) hands it back to that window.
    control->Focus(true);
    EXPECT_EQ(FocusOf(display), control->GetWindow());
    EXPECT_EQ(control->GetPreviousFocus(), other->GetWindow());
    control->Focus(false);
    EXPECT_EQ(FocusOf(display), other->GetWindow());
    // Not ours to give away.
    control->Focus(false);
    EXPECT_EQ(FocusOf(display), other->GetWindow());

    // The window the focus came from is gone by the time it goes back.
    control->Focus(true);
    other.reset();
    control->Focus(false);
    // There is no value to check: the test passes if handing the focus to a destroyed window does
    // no harm. The sync makes the server's answer arrive here and not in a later test.
    XSync(display, False);
}

TEST(WindowGeometry, FocusOnlyOnAViewableOpenWindow)
{
    Display* display = Library();
    auto frame = Make(0, 0, 0, 50, 50);
    auto child = Make(0, 0, 0, 10, 10, frame.get());
    // Mapped, so flagged visible, inside an unmapped frame: not viewable.
    child->Show();
    // Read after the child is mapped, so that the comparisons cover nothing but the Focus calls.
    Window const before = FocusOf(display);
    child->Focus(true);
    EXPECT_EQ(FocusOf(display), before);

    auto hidden = Make(0, 0, 0, 10, 10);
    hidden->Focus(true);
    EXPECT_EQ(FocusOf(display), before);

    auto closing = Make(0, 0, 0, 10, 10);
    closing->Show();
    // This window was shown and would qualify by its visibility; the clean-up alone must make
    // Focus do nothing.
    closing->CleanRessources();
    closing->Focus(true);
    EXPECT_EQ(FocusOf(display), before);
}

// The shape is the union of the rectangles the server returns, so one hit is enough. Right and
// bottom edges are exclusive: a rectangle at 0 of width 100 covers 0 to 99. The list belongs to
// the caller and may be null, which counts as outside.
bool Inside(Display* display, Window window, int x, int y)
{
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        XRectangle const& r = rectangles[i];
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) inside = true;
    }
    if (rectangles) XFree(rectangles);
    return inside;
}

TEST(WindowGeometry, RoundShapeCutsTheCornersAndComesOffAgain)
{
    Display* observer = Observer();
    auto control = Make(0, 0, 0, 100, 40);
    control->SetRoundShape(true);
    XSync(Library(), False);
    Window const w = control->GetWindow();
    // The expected pixels mirror one another across the 100 x 40 window: 95,39 is as far from its
    // corner as 4,0 and is cut, 94,39 matches 5,0 and stays. 4,0 is cut and 1,3 stays although
    // both lie on one diagonal, so the corner is a curve and not a straight cut.
    struct Pixel {
        int x, y;
        bool kept;
    } const pixels[] = {{0, 0, false},  {4, 0, false},  {0, 4, false},  {99, 39, false}, {95, 39, false},
                        {99, 0, false}, {0, 39, false}, {5, 0, true},   {1, 3, true},    {50, 20, true},
                        {2, 2, true},   {94, 39, true}, {97, 37, true}, {99, 5, true}};
    for (Pixel const& p : pixels)
        EXPECT_EQ(Inside(observer, w, p.x, p.y), p.kept) << p.x << "," << p.y;

    control->SetRoundShape(false);
    XSync(Library(), False);
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(observer, w, ShapeBounding, &count, &ordering);
    // For a window without a shape the server reports one rectangle of the full size. ASSERT stops
    // here on another count, since the next lines read the first entry.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rectangles[0].width, 100);
    EXPECT_EQ(rectangles[0].height, 40);
    XFree(rectangles);
}

TEST(WindowGeometry, TitleText)
{
    auto control = Make(STYLE_TOPLEVEL, 0, 0, 10, 10);
    control->SetTitleText("Velvetquench");
    XSync(Library(), False);
    EXPECT_EQ(wintest::ReadProperty(Observer(), control->GetWindow(), "WM_NAME").text, "Velvetquench");
    EXPECT_EQ(wintest::ReadProperty(Observer(), control->GetWindow(), "WM_ICON_NAME").text, "Velvetquench");
}

TEST(WindowGeometry, MinimizeAsksTheWindowManagerForAState)
{
    Display* observer = Observer();
    Window const root = DefaultRootWindow(observer);
    // Puts the observer in the window manager's role, so requests meant for one, sent to the root,
    // arrive here. The server grants this mask to one client at a time.
    XSelectInput(observer, root, SubstructureRedirectMask);
    XSync(observer, False);
    auto control = Make(STYLE_TOPLEVEL, 0, 0, 10, 10);
    // Creates the atom if the server does not have it yet, so that a lookup by the library can
    // find it.
    XInternAtom(observer, "WM_CHANGE_STATE", False);
    XSync(observer, False);
    for (bool normal : {false, true}) {
        control->WindowMinimize(normal);
        // The order matters: the library's message has to reach the server before the observer
        // syncs, or XPending could find an empty queue.
        XSync(Library(), False);
        XEvent event;
        XSync(observer, False);
        bool found = false;
        while (XPending(observer)) {
            XNextEvent(observer, &event);
            if (event.type != ClientMessage) continue;
            found = true;
            EXPECT_EQ(event.xclient.window, control->GetWindow());
            EXPECT_EQ(event.xclient.data.l[0], normal ? NormalState : IconicState);
        }
        EXPECT_TRUE(found);
    }
    // While the mask is set, mapping a child of the root is redirected to the observer instead of
    // carried out, so windows shown by later tests could stay unmapped.
    XSelectInput(observer, root, NoEventMask);

    control->WindowMaximize(false);
    EXPECT_TRUE(control->HasState(STATE_NORMAL_SIZE));
    control->WindowMaximize(true);
    EXPECT_FALSE(control->HasState(STATE_NORMAL_SIZE));
}

TEST(WindowGeometry, FocusTopParentPointerResizedAndInherit)
{
    Display* display = Library();
    Display* observer = Observer();
    // A host's frame inside its own top-level window.
    Window const outer = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 100, 100, 0, 0, 0);
    Window const frame = XCreateSimpleWindow(observer, outer, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(observer, outer);
    XMapWindow(observer, frame);
    XSync(observer, False);
    // Declared before the control, which holds a pointer to it, and so destroyed after it.
    SGlobals globals;
    globals.hostWindow = frame;
    Recorder control(&globals, nullptr, 1, "panel", 0, 300, 300, 40, 40, static_cast<int>(frame), false);
    // The focus goes past the host's frame to the highest window below the root. The control has
    // not been shown yet, so this does not depend on its being visible.
    control.FocusTopParent();
    XSync(display, False);
    EXPECT_EQ(FocusOf(display), outer);

    control.Show();
    // The position counts from the control's own origin, although the control at 300,300 lies
    // outside the 50 x 50 frame.
    control.MousePointer(5, 6);
    Window root = 0;
    Window child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, control.GetWindow(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);

    XMoveResizeWindow(observer, control.GetWindow(), 3, 4, 25, 15);
    XSync(observer, False);
    // The window was changed behind the control's back and no events are pumped, so Resized has to
    // ask the server. The edges follow as 3 + 25 = 28 and 4 + 15 = 19.
    control.Resized(false);
    EXPECT_EQ(control.GetPosition(), (SControl::Rect{3, 4, 28, 19}));
    EXPECT_EQ(control.GetClient(), (SControl::Rect{0, 0, 25, 15}));

    XSetWindowAttributes source{};
    source.override_redirect = False;
    source.do_not_propagate_mask = KeyPressMask;
    XChangeWindowAttributes(observer, frame, CWOverrideRedirect | CWDontPropagate, &source);
    XSync(observer, False);
    // Takes over the attributes of the window given, here the two just set on the frame.
    control.Inherit(static_cast<int>(frame));
    XWindowAttributes a = Attributes(control.GetWindow());
    EXPECT_EQ(a.override_redirect, False);
    EXPECT_EQ(a.do_not_propagate_mask, KeyPressMask);
    // Destroys the frame and the control's window as well, since the server removes the whole
    // tree. The control's destructor then runs with its window already gone.
    XDestroyWindow(observer, outer);
    XSync(observer, False);
}

TEST(WindowGeometry, ConversionsToAndFromXlib)
{
    XPoint const p = S2POINT(SControl::Point{70000, -3});
    // Xlib coordinates are 16 bits wide and the value is cut, not clamped: 70000 - 65536 = 4464.
    EXPECT_EQ(p.x, static_cast<short>(70000));
    EXPECT_EQ(p.y, -3);
    EXPECT_EQ(POINT2S(XPoint{-5, 7}), (SControl::Point{-5, 7}));
    XRectangle const r = S2RECT(SControl::Rect{-2, 3, 38, 23});
    EXPECT_EQ(r.x, -2);
    EXPECT_EQ(r.y, 3);
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 20);
    // The width is unsigned: 65535 - 2 = 65533. Read as a signed number it would be -1 and put the
    // right edge at -3.
    EXPECT_EQ(RECT2S(XRectangle{-2, 3, 65535, 20}), (SControl::Rect{-2, 3, 65533, 23}));
}

// Stops its loop when a paint-area message comes.
class Looping : public Recorder {
public:
    using Recorder::Recorder;
    void DrawArea(unsigned int) override { Stop(); }
};

TEST(WindowGeometry, LoopAndWindowCloseReturnInsteadOfEndingTheProcess)
{
    for (int style : {0, static_cast<int>(STYLE_TOPLEVEL)}) {
        Looping window(nullptr, nullptr, 1, "loop", style, 0, 0, 10, 10, 0, false);
        window.Show();
        // Has to be posted before Loop starts, because its message is what leads to DrawArea and
        // so to Stop.
        window.RefreshArea(1);
        EXPECT_EQ(window.Loop(), 0);
        // A stand-alone window that is not top-level cleans up after its loop.
        EXPECT_EQ(window.IsClosing(), style == 0);
    }

    Library();
    // Held by plain pointers and not deleted here, because closing the child ends the owner too.
    // Afterwards the pointers serve just as keys to ask the registry.
    auto* owner = new SWindow(nullptr, nullptr, 1, "owner", 0, 0, 0, 10, 10, 0, false);
    auto* child = new SWindow(nullptr, owner, 2, "child", 0, 0, 0, 5, 5, 0, false);
    owner->Add(child);
    child->WindowClose();
    EXPECT_FALSE(SControlRegistry::IsLive(owner));
    EXPECT_FALSE(SControlRegistry::IsLive(child));
}

}  // namespace
