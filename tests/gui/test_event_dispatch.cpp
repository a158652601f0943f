// The translation of X events into hook calls, event by event, with events as
// a host hands them over: the procedure's return values, the press, double
// press, wheel, release, motion and crossing rules, the enabled gate, keys and
// shortcuts, the window-manager messages, one paint per Expose series and the
// latest ConfigureNotify geometry with nothing taken off the queue, forged and
// malformed events, and hooks that delete
// their own control.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/keysym.h>

#include <cstring>
#include <memory>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Recorder;

using Log = std::vector<std::string>;

// Geometry is fixed at 100 by 60 at the origin, which the paint tests rely on when they expect "0
// 0 100 60". Locals are destroyed in reverse order, so tests that declare a parent before its
// child also delete the child first.
std::unique_ptr<Recorder> Make(int style = 0, SControl* parent = nullptr, unsigned int id = 1)
{
    // The result is dropped: the call is here for its effect, which has to come before the control
    // is constructed with a null first argument. The test that builds its control by hand makes
    // the same call.
    Library();
    return std::make_unique<Recorder>(nullptr, parent, id, "dispatch", style, 0, 0, 100, 60, 0, false);
}

// Zeroing the whole union leaves every field a test does not set at 0, send_event and the Expose
// count included. The window goes into the xany slot. For map, unmap and configure events that
// slot is the member called event, while their separate window member stays 0.
XEvent Blank(int type, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.xany.display = Library();
    event.xany.window = window;
    return event;
}

// Both the position and the state have defaults, so steps that only care about timing stay at 5, 5
// with no modifiers and cannot differ by movement.
XEvent Button(int type, Window window, unsigned int button, Time time, int x = 5, int y = 5, unsigned int state = 0)
{
    XEvent event = Blank(type, window);
    event.xbutton.button = button;
    event.xbutton.time = time;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.state = state;
    event.xbutton.same_screen = True;
    return event;
}

XEvent Crossing(int type, Window window, int x = 5, int y = 5)
{
    XEvent event = Blank(type, window);
    event.xcrossing.x = x;
    event.xcrossing.y = y;
    return event;
}

XEvent Motion(Window window, int x, int y, unsigned int state = 0)
{
    XEvent event = Blank(MotionNotify, window);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    return event;
}

// The payload goes into the second long, so l[0] stays 0. A WM_PROTOCOLS message needs its
// protocol atom there, and its test fills it in afterwards.
XEvent Message(Window window, char const* type, long second = 0)
{
    XEvent event = Blank(ClientMessage, window);
    event.xclient.message_type = wintest::AtomOf(Library(), type);
    event.xclient.format = 32;
    event.xclient.data.l[1] = second;
    return event;
}

// The event is taken by value, so the procedure works on a copy. Tests that check that the
// caller's event stays untouched call eventProc directly instead.
int Send(XEvent event) { return SControl::eventProc(&event); }

// Only the mouse-state codes of a log.
Log States(Log const& log)
{
    Log states;
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. Lines such as "moved 5 5" or "key 97 1 0 0" are dropped and the order of
    // the rest is kept.
    for (std::string const& line : log)
        if (line.rfind("state ", 0) == 0) states.push_back(line);
    return states;
}

TEST(EventDispatch, PressesDoublePressesAndReleases)
{
    struct Step {
        int type;
        unsigned int button;
        Time time;
    };
    struct Case {
        char const* what;
        // The interval runs from press to press: 1359 - 1000 = 359 is a double and 1360 - 1000 =
        // 360 is not, although the release at 1100 is just 260 ms back. A double starts a new
        // interval, so a press at 1600 pairs with the one at 1300. The press at time 5 guards
        // against a remembered time of 0 counting as an earlier press.
        std::vector<Step> steps;
        // Expected codes by button: left gives 3 and 7 for single and double, right 4 and 8,
        // middle 5 and 9. A release gives 6 for whichever button, a wheel step 13.
        Log states;
    } const cases[] = {
        {"first press after creation", {{ButtonPress, 1, 5}}, {"state 3"}},
        {"double within 359 ms",
         {{ButtonPress, 1, 1000}, {ButtonRelease, 1, 1100}, {ButtonPress, 1, 1359}},
         {"state 3", "state 6", "state 7"}},
        {"not at 360 ms",
         {{ButtonPress, 1, 1000}, {ButtonRelease, 1, 1100}, {ButtonPress, 1, 1360}},
         {"state 3", "state 6", "state 3"}},
        {"third press is a double again",
         {{ButtonPress, 1, 1000},
          {ButtonRelease, 1, 1050},
          {ButtonPress, 1, 1300},
          {ButtonRelease, 1, 1350},
          {ButtonPress, 1, 1600}},
         {"state 3", "state 6", "state 7", "state 6", "state 7"}},
        {"another button is no double",
         {{ButtonPress, 3, 1000}, {ButtonRelease, 3, 1050}, {ButtonPress, 1, 1100}},
         {"state 4", "state 6", "state 3"}},
        {"middle and right doubles",
         {{ButtonPress, 2, 1000},
          {ButtonRelease, 2, 1010},
          {ButtonPress, 2, 1020},
          {ButtonRelease, 2, 1030},
          {ButtonPress, 3, 2000},
          {ButtonRelease, 3, 2010},
          {ButtonPress, 3, 2020}},
         {"state 5", "state 6", "state 9", "state 6", "state 4", "state 6", "state 8"}},
        {"a second release reports nothing", {{ButtonRelease, 1, 10}, {ButtonRelease, 1, 20}}, {"state 6"}},
        {"wheel steps keep out of double presses",
         {{ButtonPress, 1, 1000}, {ButtonRelease, 1, 1010}, {ButtonPress, 4, 1020}, {ButtonPress, 1, 1100}},
         {"state 3", "state 6", "state 13", "state 7"}},
        {"unknown buttons report nothing", {{ButtonPress, 8, 1000}}, {}},
    };
    // A new control for each case keeps the previous press, its time and the flags from leaking
    // into the next one.
    for (Case const& c : cases) {
        auto control = Make();
        for (Step const& step : c.steps)
            Send(Button(step.type, control->GetWindow(), step.button, step.time));
        EXPECT_EQ(States(control->Take()), c.states) << c.what;
    }
}

// The "moved" line carries the distance from the last stored position, not the position itself. A
// first press at 7, 9 logs 8 and 10, which fits a starting position of -1, -1.
TEST(EventDispatch, PressSetsFlagsModifiersAndPosition)
{
    auto control = Make();
    Send(Button(ButtonPress, control->GetWindow(), 1, 100, 7, 9, ShiftMask | Mod1Mask));
    bool const* flags = control->MouseState();
    EXPECT_TRUE(flags[MOUSE_DOWN_LEFT]);
    // No EnterNotify was sent, so the press alone marks the pointer as inside.
    EXPECT_TRUE(flags[MOUSE_INSIDE]);
    EXPECT_TRUE(flags[MOUSE_SHIFT]);
    EXPECT_TRUE(flags[MOUSE_ALT]);
    EXPECT_FALSE(flags[MOUSE_CONTROL]);
    EXPECT_EQ(control->Take(), (Log{"state 3", "moved 8 10"}));
    EXPECT_EQ(control->GetInput()->x, 7);
    EXPECT_EQ(control->GetInput()->y, 9);
}

// Buttons 4 and 5 are wheel steps up and down. Both report state 13, so a hook has to read the
// MOUSE_WHEEL_UP and MOUSE_WHEEL_DOWN flags to learn the direction. The procedure returns 1 for a
// step whether it is delivered, passed to the parent or dropped.
TEST(EventDispatch, WheelStepsAndTheirTarget)
{
    auto parent = Make(0, nullptr, 1);
    auto both = Make(STYLE_WHEEL_TO_PARENT, parent.get(), 2);
    auto orphan = Make(STYLE_WHEEL_TO_PARENT, nullptr, 3);
    auto oneBit = Make(0x2000, parent.get(), 4);

    EXPECT_EQ(Send(Button(ButtonPress, both->GetWindow(), 4, 10)), 1);
    EXPECT_EQ(States(parent->Take()), Log{"state 13"});
    EXPECT_TRUE(parent->MouseState()[MOUSE_WHEEL_UP]);
    EXPECT_TRUE(both->Take().empty());

    // With the style set but no parent to receive it, the step is dropped and does not fall back
    // to the control itself.
    EXPECT_EQ(Send(Button(ButtonPress, orphan->GetWindow(), 5, 10)), 1);
    EXPECT_TRUE(orphan->Take().empty());

    // This control has a parent too, but with the style value 0x2000 it keeps the step for itself.
    EXPECT_EQ(Send(Button(ButtonPress, oneBit->GetWindow(), 5, 10)), 1);
    EXPECT_EQ(States(oneBit->Take()), Log{"state 13"});
    EXPECT_TRUE(oneBit->MouseState()[MOUSE_WHEEL_DOWN]);
    EXPECT_FALSE(oneBit->MouseState()[MOUSE_WHEEL_UP]);

    // A disabled parent drops the step.
    parent->Take();
    parent->Enable(false);
    EXPECT_EQ(Send(Button(ButtonPress, both->GetWindow(), 4, 20)), 1);
    EXPECT_TRUE(parent->Take().empty());
}

TEST(EventDispatch, CrossingsMotionAndReleaseOutside)
{
    auto control = Make();
    Window const w = control->GetWindow();
    Send(Crossing(EnterNotify, w));
    // The pointer already counts as inside after the first crossing, so a repeated one adds no
    // second "state 0".
    Send(Crossing(EnterNotify, w));
    EXPECT_EQ(States(control->Take()), Log{"state 0"});

    Send(Motion(w, 10, 10));
    Send(Motion(w, 11, 10));
    // Entering stored 5, 5, so motion to 10, 10 logs a distance of 5 5 and the next one to 11, 10
    // logs 1 0. "state 1" appears at the first motion and is not repeated for the second.
    EXPECT_EQ(control->Take(), (Log{"state 1", "moved 5 5", "moved 1 0"}));

    Send(Button(ButtonPress, w, 1, 100));
    Send(Crossing(LeaveNotify, w));
    control->Take();
    // The release carries the coordinates 5, 5, which lie within the control's size, yet it counts
    // as outside: the LeaveNotify decides that, not the position. The release is still reported,
    // so a control that saw the press also sees its end.
    Send(Button(ButtonRelease, w, 1, 200));
    EXPECT_EQ(States(control->Take()), Log{"state 6"});
    EXPECT_TRUE(control->MouseState()[MOUSE_LEFT]);
    EXPECT_FALSE(control->MouseState()[MOUSE_INSIDE]);

    // Motion outside reports nothing.
    Send(Motion(w, 50, 50));
    EXPECT_EQ(States(control->Take()), Log{});
}

TEST(EventDispatch, TheEnabledGateLooksUpTheParentChain)
{
    auto grandparent = Make(0, nullptr, 1);
    auto parent = Make(0, grandparent.get(), 2);
    auto child = Make(0, parent.get(), 3);
    EXPECT_TRUE(child->Enabled());
    // Only the topmost control is switched off. The child's own setting is untouched, so its
    // answer has to come from walking up through the parents on each call.
    grandparent->Enable(false);
    EXPECT_FALSE(child->Enabled());

    Window const w = child->GetWindow();
    // Blocked input returns 1 and reaches no hook, whereas the same press on an enabled control
    // returns 0 further down.
    EXPECT_EQ(Send(Button(ButtonPress, w, 1, 10)), 1);
    EXPECT_EQ(Send(Button(ButtonRelease, w, 1, 20)), 1);
    EXPECT_EQ(Send(Motion(w, 3, 3)), 1);
    EXPECT_EQ(Send(Crossing(EnterNotify, w)), 1);
    EXPECT_EQ(Send(Crossing(LeaveNotify, w)), 1);
    XEvent key = Blank(KeyPress, w);
    key.xkey.keycode = XKeysymToKeycode(Library(), XK_a);
    EXPECT_EQ(Send(key), 1);
    EXPECT_TRUE(child->Take().empty());

    grandparent->Enable(true);
    // This press has the same time as the blocked one. It reports a plain 3 and not a double 7, so
    // a blocked press is not remembered as an earlier press.
    EXPECT_EQ(Send(Button(ButtonPress, w, 1, 10)), 0);
    EXPECT_EQ(States(child->Take()), Log{"state 3"});
}

// A key press goes to the control's own key hook and, when it matches a shortcut, also to
// listeners registered for EVENT_SHORTCUT. The listener is a second recorder, so the two paths are
// logged apart.
TEST(EventDispatch, KeysModifiersAndShortcuts)
{
    Display* display = Library();
    auto control = Make();
    auto listener = Make(0, nullptr, 9);
    control->AddEventListener(listener.get(), EVENT_SHORTCUT);
    control->GetShortcuts().push_back(SKeyShortcut{0, XK_a, 0});

    auto key = [&](int type, KeySym symbol, unsigned int state) {
        XEvent event = Blank(type, control->GetWindow());
        // X key events carry keycodes, not symbols, so the code is looked up in the keyboard map
        // of the running server.
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        event.xkey.state = state;
        return Send(event);
    };
    EXPECT_EQ(key(KeyPress, XK_Shift_L, 0), 1);
    EXPECT_EQ(key(KeyRelease, XK_Shift_L, ShiftMask), 1);
    // X reports modifiers as they were before the event, so the Shift press arrives with state 0
    // and its release with ShiftMask. The third number in the log is 1 and then 0, the situation
    // after the event, so the event's own key has to be counted in.
    EXPECT_EQ(control->Take(), (Log{"key 17 1 1 3", "key 17 0 0 3"}));

    EXPECT_EQ(key(KeyPress, XK_a, 0), 1);
    EXPECT_EQ(control->Take(), Log{"key 97 1 0 0"});
    EXPECT_EQ(listener->Take(), Log{"event 11 4 0"});
    // Releases do not look at shortcuts.
    key(KeyRelease, XK_a, 0);
    EXPECT_TRUE(listener->Take().empty());
}

TEST(EventDispatch, FocusMapAndUnmapFollowTheServer)
{
    auto control = Make();
    Window const w = control->GetWindow();
    EXPECT_EQ(Send(Blank(FocusIn, w)), 0);
    EXPECT_TRUE(control->HasState(STATE_FOCUSSED));
    EXPECT_EQ(Send(Blank(FocusOut, w)), 0);
    EXPECT_FALSE(control->HasState(STATE_FOCUSSED));
    EXPECT_EQ(control->Take(), (Log{"focus 1", "focus 0"}));

    // Blank fills the slot of the event member and leaves the map event's window member at 0, so
    // the control has to be found through the former.
    EXPECT_EQ(Send(Blank(MapNotify, w)), 0);
    EXPECT_TRUE(control->HasState(STATE_VISIBLE));
    EXPECT_EQ(Send(Blank(UnmapNotify, w)), 0);
    EXPECT_FALSE(control->HasState(STATE_VISIBLE));
}

TEST(EventDispatch, WindowManagerCloseRequests)
{
    // The style decides who answers a close request: a top-level window gets its close hook, a
    // popup its stop hook. A top-level window with STYLE_ROOT_PARENT and a plain control leave the
    // message alone and return 0.
    struct Case {
        int style;
        int result;
        Log log;
    } const cases[] = {
        {STYLE_TOPLEVEL, 1, {"close"}},
        {STYLE_TOPLEVEL | STYLE_ROOT_PARENT, 0, {}},
        {STYLE_POPUP, 1, {"stop"}},
        {0, 0, {}},
    };
    for (Case const& c : cases) {
        auto control = Make(c.style);
        XEvent message = Message(control->GetWindow(), "WM_PROTOCOLS");
        message.xclient.data.l[0] = static_cast<long>(wintest::AtomOf(Library(), "WM_DELETE_WINDOW"));
        EXPECT_EQ(Send(message), c.result) << c.style;
        EXPECT_EQ(control->Take(), c.log) << c.style;
    }
}

TEST(EventDispatch, ReturnValuesOfTheOtherTypes)
{
    auto control = Make();
    Window const w = control->GetWindow();
    struct Case {
        char const* what;
        XEvent event;
        int result;
    };
    // Mapping events name no window, and this one must still return 1, so it has to be handled
    // before the window lookup that makes a press on window 0 return 0. The range of one keycode
    // starts at 8, the lowest the X protocol allows.
    XEvent keyboardMapping = Blank(MappingNotify, 0);
    keyboardMapping.xmapping.request = MappingKeyboard;
    keyboardMapping.xmapping.first_keycode = 8;
    keyboardMapping.xmapping.count = 1;
    XEvent pointerMapping = Blank(MappingNotify, 0);
    pointerMapping.xmapping.request = MappingPointer;
    Case const cases[] = {
        {"NoExpose", Blank(NoExpose, w), 1},
        {"GraphicsExpose", Blank(GraphicsExpose, w), 0},
        {"VisibilityNotify", Blank(VisibilityNotify, w), 0},
        {"PropertyNotify", Blank(PropertyNotify, w), 0},
        {"ReparentNotify", Blank(ReparentNotify, w), 0},
        {"keyboard mapping", keyboardMapping, 1},
        {"pointer mapping", pointerMapping, 0},
        {"menu entered", Message(w, "WM_MENU_ENTERED"), 1},
        {"menu left", Message(w, "WM_MENU_LEFT"), 1},
        {"unknown message", Message(w, "VQ_SOMETHING_ELSE"), 0},
        {"type 0", Blank(0, w), 0},
        {"type 1", Blank(1, w), 0},
        {"GenericEvent", Blank(GenericEvent, w), 0},
        {"type 200", Blank(200, w), 0},
        {"window 0", Blank(ButtonPress, 0), 0},
        {"no display",
         [&] {
             XEvent e = Blank(ButtonPress, w);
             e.xany.display = nullptr;
             return e;
         }(),
         0},
        {"a window of another program", Blank(ButtonPress, DefaultRootWindow(Library())), 0},
    };
    for (Case const& c : cases) {
        // The table is const and the procedure takes a pointer to a modifiable event, so each
        // entry is copied first.
        XEvent copy = c.event;
        EXPECT_EQ(SControl::eventProc(&copy), c.result) << c.what;
    }
    EXPECT_TRUE(States(control->Take()).empty());
    EXPECT_EQ(SControl::eventProc(nullptr), 0);
}

TEST(EventDispatch, PaintMessagesReachTheirHooks)
{
    auto control = Make();
    Window const w = control->GetWindow();
    // The second long, 3, arrives as the argument of the area hook. Two equal messages give two
    // calls: unlike Expose events, these are not merged.
    EXPECT_EQ(Send(Message(w, "WM_PAINT_AREA", 3)), 1);
    EXPECT_EQ(Send(Message(w, "WM_PAINT_AREA", 3)), 1);
    EXPECT_EQ(Send(Message(w, "WM_PAINT_OUTLINES")), 1);
    // A region handle nobody handed out is ignored, whatever its value.
    EXPECT_EQ(Send(Message(w, "WM_PAINT_REGION", 0x1234)), 1);
    EXPECT_EQ(control->Take(), (Log{"area 3", "area 3", "outlines 0 0 100 60"}));
}

// Sends events of a type to a window through the server, so that they queue.
void Queue(Display* display, Window window, int type, int count)
{
    for (int i = 0; i < count; ++i) {
        XEvent event = Blank(type, window);
        // The differing widths tell the events apart. Their count stays 0, so each one claims to
        // be the last of its series, and only a look at the queue can show that another follows.
        event.xexpose.width = 10 + i;
        XSendEvent(display, window, False, ExposureMask, &event);
    }
    // Waits until the server has handled the requests, so the events are back in the queue.
    // Passing True would throw them away.
    XSync(display, False);
}

// The caller's queue is the host's: a host that counted its events and takes
// exactly that many would block on one taken away.
TEST(EventDispatch, AnExposeSeriesPaintsOnceAndNothingLeavesTheQueue)
{
    Display* display = Library();
    auto first = Make(0, nullptr, 1);
    auto second = Make(0, nullptr, 2);
    first->Show();
    second->Show();
    // Showing the controls brings map and expose events of its own. They are handled here and
    // their log lines discarded, so the counts below cover the queued events alone.
    wintest::Pump(display);
    first->Take();
    second->Take();
    Log const painted{"draw 0 0 100 60", "outlines 0 0 100 60"};

    // The queue holds three events for the first window, one for the second and two more for the
    // first, six in all. The second window's event splits the first one's into two runs, hence two
    // paints for five events.
    Queue(display, first->GetWindow(), Expose, 3);
    Queue(display, second->GetWindow(), Expose, 1);
    Queue(display, first->GetWindow(), Expose, 2);
    XEvent event;
    XNextEvent(display, &event);
    XEvent const before = event;
    EXPECT_EQ(SControl::eventProc(&event), 0);
    EXPECT_EQ(std::memcmp(&before, &event, sizeof event), 0) << "the caller's event was changed";
    EXPECT_TRUE(first->Take().empty()) << "the next queued Expose of the window paints";
    EXPECT_EQ(XPending(display), 5) << "events were taken off the queue";
    Log firstLog;
    Log secondLog;
    while (XPending(display) > 0) {
        XNextEvent(display, &event);
        SControl::eventProc(&event);
        for (std::string const& entry : first->Take())
            firstLog.push_back(entry);
        for (std::string const& entry : second->Take())
            secondLog.push_back(entry);
    }
    // Once at the end of each run of the window's exposures.
    EXPECT_EQ(firstLog, (Log{painted[0], painted[1], painted[0], painted[1]}));
    EXPECT_EQ(secondLog, painted);

    // A series from the server (count = how many follow) paints at its last.
    for (int count : {2, 1}) {
        XEvent member = Blank(Expose, first->GetWindow());
        member.xexpose.count = count;
        EXPECT_EQ(SControl::eventProc(&member), 0);
        EXPECT_TRUE(first->Take().empty()) << "count " << count;
    }
    XEvent last = Blank(Expose, first->GetWindow());
    EXPECT_EQ(SControl::eventProc(&last), 0);
    EXPECT_EQ(first->Take(), painted);

    // A hidden control draws nothing.
    first->Hide();
    Queue(display, first->GetWindow(), Expose, 1);
    wintest::Pump(display);
    EXPECT_TRUE(first->Take().empty());
}

TEST(EventDispatch, ConfigureKeepsTheLatestRealGeometryAndIgnoresForgedOnes)
{
    Display* display = Library();
    Display* observer = wintest::Observer();
    auto first = Make(0, nullptr, 1);
    auto second = Make(0, nullptr, 2);
    wintest::Pump(display);

    XMoveResizeWindow(display, first->GetWindow(), 1, 2, 30, 40);
    XMoveResizeWindow(display, second->GetWindow(), 5, 5, 5, 5);
    XMoveResizeWindow(display, first->GetWindow(), 3, 4, 50, 60);
    XSync(display, False);
    // Has to stop the test on a mismatch, because XNextEvent would block on an empty queue. The
    // earlier Pump cleared older events, so the three requests account for all that is pending.
    ASSERT_EQ(XPending(display), 3);
    XEvent event;
    XNextEvent(display, &event);
    ASSERT_EQ(event.type, ConfigureNotify);
    XEvent const before = event;
    SControl::eventProc(&event);
    EXPECT_EQ(std::memcmp(&before, &event, sizeof event), 0);
    // The rectangle holds left, top, right and bottom: x 1 with width 30 gives 31, y 2 with height
    // 40 gives 42. The client rectangle checked below starts at 0, 0 and so holds the bare size.
    EXPECT_EQ(first->GetPosition(), (SControl::Rect{1, 2, 31, 42}));
    EXPECT_EQ(XPending(display), 2) << "events were taken off the queue";
    wintest::Pump(display);
    EXPECT_EQ(first->GetPosition(), (SControl::Rect{3, 4, 53, 64}));
    EXPECT_EQ(first->GetClient(), (SControl::Rect{0, 0, 50, 60}));
    EXPECT_EQ(second->GetPosition(), (SControl::Rect{5, 5, 10, 10}));

    // Another client forges a configure notification: nothing changes.
    XEvent forged = Blank(ConfigureNotify, first->GetWindow());
    forged.xconfigure.event = first->GetWindow();
    forged.xconfigure.x = 500;
    forged.xconfigure.width = 1;
    forged.xconfigure.height = 1;
    // The server marks events sent by a client in their send_event field, which is how a forged
    // one can be told from its own.
    XSendEvent(observer, first->GetWindow(), False, StructureNotifyMask, &forged);
    // Uses the second connection, so the server has processed the forged event before the first
    // connection is pumped.
    XSync(observer, False);
    wintest::Pump(display);
    EXPECT_EQ(first->GetPosition(), (SControl::Rect{3, 4, 53, 64}));
}

// Deletes itself from inside a hook, the way a dialog closes on a click.
class SelfDeleting : public Recorder {
public:
    using Recorder::Recorder;
    int deleteOn = MOUSE_DOWN_LEFT;
    // Static, so the address outlives the object and can still be compared after the deletion.
    static SelfDeleting* deleted;
    void MouseStateChanged(bool*, int code) override
    {
        if (code != deleteOn) return;
        deleted = this;
        delete this;
    }
    // The address sanitizer build also sees any use of the deleted object.
    void MousePosChanged(int, int) override { EXPECT_NE(this, deleted) << "called on a deleted control"; }
};

SelfDeleting* SelfDeleting::deleted = nullptr;

TEST(EventDispatch, AHookMayDeleteItsControl)
{
    // Each code is triggered by one of the steps below, in the order entered, moved, pressed,
    // wheel, released, left, so every pass ends with the control deleted by its own hook.
    for (int code : {MOUSE_DOWN_LEFT, MOUSE_ENTERED, MOUSE_LEFT, MOUSE_MOVED, MOUSE_RELEASED, MOUSE_WHEEL}) {
        Library();
        SelfDeleting::deleted = nullptr;
        // A raw pointer on purpose: the object deletes itself, and an owning pointer would delete
        // it a second time.
        auto* control = new SelfDeleting(nullptr, nullptr, 1, "gone", 0, 0, 0, 10, 10, 0, false);
        control->deleteOn = code;
        // The window id is saved now, since the control cannot be asked for it once it is gone.
        // The registry lookup by this id then tells whether the next step may still be sent.
        Window const w = control->GetWindow();
        Send(Crossing(EnterNotify, w));
        if (SControlRegistry::Find(Library(), w)) Send(Motion(w, 3, 3));
        if (SControlRegistry::Find(Library(), w)) Send(Button(ButtonPress, w, 1, 10));
        if (SControlRegistry::Find(Library(), w)) Send(Button(ButtonPress, w, 4, 20));
        if (SControlRegistry::Find(Library(), w)) Send(Button(ButtonRelease, w, 1, 30));
        if (SControlRegistry::Find(Library(), w)) Send(Crossing(LeaveNotify, w));
        EXPECT_EQ(SControlRegistry::Find(Library(), w), nullptr) << code;
        // Later events for the window find nothing.
        EXPECT_EQ(Send(Button(ButtonPress, w, 1, 40)), 0);
    }
}

TEST(EventDispatch, AClosingControlTakesNoEvents)
{
    auto control = Make();
    control->CleanRessources();
    EXPECT_EQ(Send(Button(ButtonPress, control->GetWindow(), 1, 10)), 0);
    // An open control returns 1 for this message, so the 0 shows that a closing one is no longer
    // found as a target.
    EXPECT_EQ(Send(Message(control->GetWindow(), "WM_PAINT_AREA", 1)), 0);
    EXPECT_TRUE(control->Take().empty());
}

TEST(EventDispatch, AWindowDestroyedUnderneathIsForgotten)
{
    Display* display = Library();
    auto outer = Make(0, nullptr, 1);
    auto inner = Make(0, outer.get(), 2);
    Window const w = inner->GetWindow();
    wintest::Pump(display);
    // The outer window goes the way a host frame goes: destroyed by its owner.
    XDestroyWindow(display, outer->GetWindow());
    wintest::Pump(display);
    EXPECT_EQ(inner->GetWindow(), 0u);
    EXPECT_EQ(SControlRegistry::Find(display, w), nullptr);
    // Requests after that name no window; deleting sends nothing that can fail.
    inner->Show();
    inner->Refresh();
    // The child goes before the parent it points to. Both are deleted here and not at the end of
    // the scope, so the XSync that follows brings in errors from any request their destructors
    // sent.
    inner.reset();
    outer.reset();
    XSync(display, False);
}

}  // namespace
