// Keyboard input: key symbols to key codes and classes, from real key events
// (XTest) as well as from the table itself.
#include "XvfbServer.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "editor/SGlobals.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SKeyCodes.h"
#include "framework/gui/widgets/SKeyTranslation.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "framework/gui/windows/SWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

// These tests follow a key from its X symbol to a code, a class and a modifier flag, and then on
// into the controls. The KeyTranslation tests give SKeyTranslation symbols directly, or symbols
// looked up from events that XTest makes for a KeyWindow, a plain X window without the toolkit.
// The KeyRouting tests pass such events through SControl::eventProc and compare the calls that two
// KeyRecorder windows noted. Keys go to the window with the focus, so it is mapped and focused
// before the first one is sent. Held keys and Num_Lock are state of the server, not of a
// connection, so each test undoes what it presses.
VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SKeyTranslation;
using namespace vorn::gui;

struct Expected {
    char const* what;
    unsigned long symbol;
    int code;
    int keyClass;
};

TEST(KeyTranslation, TableRowsAndTheFallThrough)
{
    // Keypad keys share the code of their main counterpart or become the ASCII character they
    // print, and function keys keep their symbol as the code. A symbol without a row comes out
    // unchanged as a character: F24 is still a function key, F25 is not, and 0 stays 0.
    Expected const cases[] = {
        {"KP_Enter", XK_KP_Enter, KEY_ENTER, KEYCLASS_SPECIAL},
        {"KP_Tab", XK_KP_Tab, KEY_TAB, KEYCLASS_SPECIAL},
        {"BackSpace", XK_BackSpace, KEY_BACKSPACE, KEYCLASS_SPECIAL},
        {"KP_Delete", XK_KP_Delete, KEY_DELETE, KEYCLASS_SPECIAL},
        {"KP_Insert", XK_KP_Insert, KEY_INSERT, KEYCLASS_SPECIAL},
        {"KP_Prior", XK_KP_Prior, KEY_PAGE_UP, KEYCLASS_SPECIAL},
        {"Next", XK_Next, KEY_PAGE_DOWN, KEYCLASS_SPECIAL},
        {"KP_End", XK_KP_End, KEY_END, KEYCLASS_SPECIAL},
        {"Caps_Lock", XK_Caps_Lock, KEY_CAPS_LOCK, KEYCLASS_SPECIAL},
        {"Print", XK_Print, KEY_PRINT, KEYCLASS_SPECIAL},
        {"Break", XK_Break, KEY_PAUSE, KEYCLASS_SPECIAL},
        {"Shift_R", XK_Shift_R, KEY_SHIFT, KEYCLASS_MODIFIER},
        {"Control_R", XK_Control_R, KEY_CONTROL, KEYCLASS_MODIFIER},
        {"Alt_R", XK_Alt_R, KEY_ALT, KEYCLASS_MODIFIER},
        {"F1", XK_F1, 0xFFBE, KEYCLASS_FUNCTION},
        {"F24", XK_F24, 0xFFD5, KEYCLASS_FUNCTION},
        {"KP_F1", XK_KP_F1, 0xFF91, KEYCLASS_FUNCTION},
        {"KP_F4", XK_KP_F4, 0xFF94, KEYCLASS_FUNCTION},
        {"KP_Space", XK_KP_Space, ' ', KEYCLASS_CHARACTER},
        {"KP_Multiply", XK_KP_Multiply, '*', KEYCLASS_CHARACTER},
        {"KP_Add", XK_KP_Add, '+', KEYCLASS_CHARACTER},
        {"KP_Separator", XK_KP_Separator, ',', KEYCLASS_CHARACTER},
        {"KP_Subtract", XK_KP_Subtract, '-', KEYCLASS_CHARACTER},
        {"KP_Decimal", XK_KP_Decimal, '.', KEYCLASS_CHARACTER},
        {"KP_Divide", XK_KP_Divide, '/', KEYCLASS_CHARACTER},
        {"KP_0", XK_KP_0, '0', KEYCLASS_CHARACTER},
        {"KP_9", XK_KP_9, '9', KEYCLASS_CHARACTER},
        {"KP_Equal", XK_KP_Equal, '=', KEYCLASS_CHARACTER},
        {"Scroll_Lock", XK_Scroll_Lock, XK_Scroll_Lock, KEYCLASS_CHARACTER},
        {"Meta_L", XK_Meta_L, XK_Meta_L, KEYCLASS_CHARACTER},
        {"Super_L", XK_Super_L, XK_Super_L, KEYCLASS_CHARACTER},
        {"F25 is past the function range", XK_F25, XK_F25, KEYCLASS_CHARACTER},
        {"adiaeresis", XK_adiaeresis, XK_adiaeresis, KEYCLASS_CHARACTER},
        {"no symbol", 0, 0, KEYCLASS_CHARACTER},
    };
    for (Expected const& c : cases) {
        SCOPED_TRACE(c.what);
        SKeyTranslation::Key const key = SKeyTranslation::Translate(c.symbol);
        EXPECT_EQ(key.code, c.code);
        EXPECT_EQ(key.keyClass, c.keyClass);
    }
}

// modifierFlag is an index into the flags array that Modifiers reads, and -1 means the key
// switches none. Caps_Lock and Num_Lock are modifiers to X, yet here they count as ordinary keys.
TEST(KeyTranslation, OnlyTheModifierKeysSwitchAFlag)
{
    EXPECT_EQ(SKeyTranslation::Translate(XK_Shift_L).modifierFlag, MOUSE_SHIFT);
    EXPECT_EQ(SKeyTranslation::Translate(XK_Control_L).modifierFlag, MOUSE_CONTROL);
    EXPECT_EQ(SKeyTranslation::Translate(XK_Alt_R).modifierFlag, MOUSE_ALT);
    for (unsigned long other : {XK_Caps_Lock, XK_Meta_L, XK_Super_L, XK_Num_Lock, XK_a})
        EXPECT_EQ(SKeyTranslation::Translate(other).modifierFlag, -1) << other;
}

TEST(KeyTranslation, ModifierBitsAreNotXsLayout)
{
    bool flags[MOUSE_FLAG_COUNT] = {};
    EXPECT_EQ(SKeyTranslation::Modifiers(flags), 0);
    flags[MOUSE_SHIFT] = true;
    EXPECT_EQ(SKeyTranslation::Modifiers(flags), KEYMOD_SHIFT);
    flags[MOUSE_CONTROL] = true;
    EXPECT_EQ(SKeyTranslation::Modifiers(flags), KEYMOD_SHIFT | KEYMOD_CONTROL);
    flags[MOUSE_ALT] = true;
    // With X's own masks, Shift, Control and Alt (usually Mod1) would be 1 + 4 + 8 = 13; here the
    // three bits are adjacent and give 7. An event's state field can therefore not be passed on as
    // it is.
    EXPECT_EQ(SKeyTranslation::Modifiers(flags), 7);
    flags[MOUSE_SHIFT] = false;
    EXPECT_EQ(SKeyTranslation::Modifiers(flags), KEYMOD_CONTROL | KEYMOD_ALT);
}

// A focused window of our own that receives the key events XTest makes.
class KeyWindow {
public:
    KeyWindow()
    {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        XSetWindowAttributes attributes{};
        // No window manager gets to intercept the mapping, so the window appears without one
        // running.
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 10, 10, 50, 50, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, window);
        XEvent event;
        // X refuses the focus to a window that is not viewable, with a BadMatch error, so the
        // constructor blocks until MapNotify. The same mask also selects other structure events,
        // which the loop skips.
        XWindowEvent(display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify)
            XWindowEvent(display, window, StructureNotifyMask, &event);
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
        // The focus must be in force on the server before the first fake key is sent.
        XSync(display, False);
    }
    ~KeyWindow()
    {
        // Closing the connection also destroys the window. If opening failed the pointer is null,
        // which the tests check before they use the object.
        if (display) XCloseDisplay(display);
    }

    // Presses (or releases) the key of symbol and returns the event it brought.
    XKeyEvent Key(unsigned long symbol, bool press)
    {
        KeyCode const code = XKeysymToKeycode(display, symbol);
        // EXPECT and not ASSERT, because Google Test's ASSERT macros return without a value and
        // this function has to return an event.
        EXPECT_NE(code, 0) << "no key for symbol " << symbol;
        XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
        XSync(display, False);
        XEvent event{};
        int const wanted = press ? KeyPress : KeyRelease;
        // Events of another type or key are read and dropped, for instance the release of an
        // earlier key. When nothing more arrives in time, the loop ends, the failure is recorded
        // and a zeroed event is returned.
        while (WaitForEvent()) {
            XNextEvent(display, &event);
            if (event.type == wanted && event.xkey.keycode == code) return event.xkey;
        }
        ADD_FAILURE() << "no key event for symbol " << symbol;
        return XKeyEvent{};
    }

    void Tap(unsigned long symbol)
    {
        Key(symbol, true);
        Key(symbol, false);
    }

    Display* display = nullptr;
    Window window = 0;

private:
    // The queue is looked at first, because an event that Xlib has already read no longer makes
    // the socket readable and poll would wait for nothing. After poll it is asked again, since
    // incoming data need not contain an event. The wait is at most 2000 ms for each call.
    bool WaitForEvent()
    {
        if (XPending(display)) return true;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        return poll(&fd, 1, 2000) > 0 && XPending(display);
    }
};

// The symbol is looked up from the press event, which carries the modifiers held at that moment,
// so a Shift pressed by the caller counts. The key is released before returning, leaving only the
// caller's keys down.
SKeyTranslation::Key Pressed(KeyWindow& keys, unsigned long symbol)
{
    XKeyEvent event = keys.Key(symbol, true);
    SKeyTranslation::Key key = SKeyTranslation::Translate(SKeyTranslation::LookUp(&event));
    keys.Key(symbol, false);
    return key;
}

TEST(KeyTranslation, RealKeyEvents)
{
    KeyWindow keys;
    ASSERT_NE(keys.display, nullptr);
    // The keys are pressed without modifiers, so each symbol has to be the one its key gives
    // unshifted: the A key is expected as 'a'.
    Expected const cases[] = {
        {"Return", XK_Return, KEY_ENTER, KEYCLASS_SPECIAL},
        {"Escape", XK_Escape, KEY_ESCAPE, KEYCLASS_SPECIAL},
        {"Tab", XK_Tab, KEY_TAB, KEYCLASS_SPECIAL},
        {"Up", XK_Up, KEY_UP, KEYCLASS_SPECIAL},
        {"Down", XK_Down, KEY_DOWN, KEYCLASS_SPECIAL},
        {"Left", XK_Left, KEY_LEFT, KEYCLASS_SPECIAL},
        {"Right", XK_Right, KEY_RIGHT, KEYCLASS_SPECIAL},
        {"Home", XK_Home, KEY_HOME, KEYCLASS_SPECIAL},
        {"Delete", XK_Delete, KEY_DELETE, KEYCLASS_SPECIAL},
        {"Shift_L", XK_Shift_L, KEY_SHIFT, KEYCLASS_MODIFIER},
        {"Control_L", XK_Control_L, KEY_CONTROL, KEYCLASS_MODIFIER},
        {"Alt_L", XK_Alt_L, KEY_ALT, KEYCLASS_MODIFIER},
        {"F5", XK_F5, 0xFFC2, KEYCLASS_FUNCTION},
        {"small a", XK_a, 'a', KEYCLASS_CHARACTER},
        {"digit 7", XK_7, '7', KEYCLASS_CHARACTER},
        // Without Num_Lock the keypad's 7 is KP_Home.
        {"KP_Home", XK_KP_Home, KEY_HOME, KEYCLASS_SPECIAL},
    };
    for (Expected const& c : cases) {
        SCOPED_TRACE(c.what);
        SKeyTranslation::Key const key = Pressed(keys, c.symbol);
        EXPECT_EQ(key.code, c.code);
        EXPECT_EQ(key.keyClass, c.keyClass);
    }
}

TEST(KeyTranslation, ShiftAndNumLockReachTheLookedUpSymbol)
{
    KeyWindow keys;
    ASSERT_NE(keys.display, nullptr);
    // Shift stays down around the whole of Pressed, so the event for the A key carries it and the
    // lookup gives 'A'.
    keys.Key(XK_Shift_L, true);
    SKeyTranslation::Key const capital = Pressed(keys, XK_a);
    keys.Key(XK_Shift_L, false);
    EXPECT_EQ(capital.code, 'A');
    EXPECT_EQ(capital.keyClass, KEYCLASS_CHARACTER);

    SKeyTranslation::Key const numLock = Pressed(keys, XK_Num_Lock);
    // This is the symbol of Num_Lock itself, passed through as a character because the table has
    // no row for it.
    EXPECT_EQ(numLock.code, 0xFF7F);
    EXPECT_EQ(numLock.keyClass, KEYCLASS_CHARACTER);
    // Num_Lock is on now: the same key as KP_Home gives the digit.
    SKeyTranslation::Key const five = Pressed(keys, XK_KP_5);
    // Switches Num_Lock off again before anything is checked. The lock would outlast this
    // connection and turn later keypad keys into digits.
    keys.Tap(XK_Num_Lock);
    EXPECT_EQ(five.code, '5');
    EXPECT_EQ(five.keyClass, KEYCLASS_CHARACTER);
}

}  // namespace

// Key events through the event procedure into the controls' hooks.
namespace {

// One call of KeyStateChanged. The comparison lets a test check a whole sequence with a single
// EXPECT_EQ, so a missing, extra or reordered call fails as well.
struct KeyCall {
    int code;
    bool pressed;
    int modifiers;
    int keyClass;
    bool operator==(KeyCall const& o) const
    {
        return code == o.code && pressed == o.pressed && modifiers == o.modifiers && keyClass == o.keyClass;
    }
};

// Google Test finds this operator through the namespace of KeyCall and uses it to print the calls
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, KeyCall const& c)
{
    return out << "(" << c.code << ", " << c.pressed << ", " << c.modifiers << ", " << c.keyClass << ")";
}

class KeyRecorder : public vorn::gui::SWindow {
public:
    // x is the identifier as well as the position, so two recorders need different values. At 0
    // and 100 with a width of 40 they do not overlap.
    KeyRecorder(SGlobals* globals, int x)
        : SWindow(globals, nullptr, static_cast<unsigned>(x), "keys", 0, x, 0, 40, 40, 0, false)
    {
    }
    // Only records the call and does not pass it on to SWindow.
    void KeyStateChanged(int code, bool pressed, int modifiers, int keyClass) override
    {
        calls.push_back({code, pressed, modifiers, keyClass});
    }
    std::vector<KeyCall> calls;
};

// Keeps what the shortcut event carried while it was valid.
class ShortcutListener : public vorn::gui::SControl {
public:
    void ParseEvent(vorn::gui::SEvent* event) override
    {
        // The three numbers are copied during the call, since the data belongs to the event. An
        // event without data is noted as -1 in each of them.
        int const* data = static_cast<int const*>(event->data);
        seen.push_back({event->type, event->first, event->second, data ? data[0] : -1, data ? data[1] : -1,
                        data ? data[2] : -1, event->sender});
    }
    struct Seen {
        int type, first, second, d0, d1, d2;
        vorn::gui::SControl* sender;
    };
    std::vector<Seen> seen;
};

// Two recorder windows on a connection of the test's own, with the focus on first. Expectations
// about second thus show whether keys reach a window that does not have the focus.
class KeyRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        vorn::gui::InitThreads();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        // Hands the connection to the toolkit before the recorders are created, so that their
        // windows are made on x, where Pump reads the events.
        scope = std::make_unique<vorn::gui::SThreadDisplay>(x);
        first = new KeyRecorder(&globals, 0);
        second = new KeyRecorder(&globals, 100);
        first->Show();
        second->Show();
        // Has the windows mapped before the focus is set, as X accepts only a viewable window for
        // it.
        Pump();
        XSetInputFocus(x, first->GetWindow(), RevertToNone, CurrentTime);
        Pump();
    }
    void TearDown() override
    {
        // The windows go first, while their connection is still open and handed over; then the
        // scope ends, and the connection is closed last.
        delete first;
        delete second;
        XSync(x, False);
        scope.reset();
        XCloseDisplay(x);
    }

    void Pump()
    {
        // Handling an event can send requests that bring further events. Each round syncs to fetch
        // those and empties the queue, so replies to replies are handled too before Pump returns.
        for (int round = 0; round < 3; ++round) {
            XSync(x, False);
            while (XPending(x)) {
                XEvent event;
                XNextEvent(x, &event);
                vorn::gui::SControl::eventProc(&event);
            }
        }
    }
    void Key(unsigned long symbol, bool press)
    {
        // Pumping after every single key means its hook calls are recorded, and the modifier flags
        // updated, before the next key is sent.
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), press ? True : False, CurrentTime);
        Pump();
    }
    void Tap(unsigned long symbol)
    {
        Key(symbol, true);
        Key(symbol, false);
    }

    Display* x = nullptr;
    std::unique_ptr<vorn::gui::SThreadDisplay> scope;
    SGlobals globals;
    KeyRecorder* first = nullptr;
    KeyRecorder* second = nullptr;
};

TEST_F(KeyRouting, ModifierKeysSetTheFlagsAndTheModifierBits)
{
    Key(XK_Shift_L, true);
    Key(XK_Shift_L, false);
    Key(XK_Shift_L, true);
    Tap(XK_a);
    Key(XK_Shift_L, false);
    Key(XK_Control_L, true);
    Key(XK_Alt_L, true);
    Tap(XK_Escape);
    Key(XK_Alt_L, false);
    Key(XK_Control_L, false);
    // A modifier's own press already includes its bit and its release no longer does, unlike the
    // state field of an X event, which describes the moment before it. Control and Alt together
    // show this: Alt's press comes with both bits, its release with Control alone.
    std::vector<KeyCall> const expected = {
        {KEY_SHIFT, true, KEYMOD_SHIFT, KEYCLASS_MODIFIER},
        {KEY_SHIFT, false, 0, KEYCLASS_MODIFIER},
        {KEY_SHIFT, true, KEYMOD_SHIFT, KEYCLASS_MODIFIER},
        {'A', true, KEYMOD_SHIFT, KEYCLASS_CHARACTER},
        {'A', false, KEYMOD_SHIFT, KEYCLASS_CHARACTER},
        {KEY_SHIFT, false, 0, KEYCLASS_MODIFIER},
        {KEY_CONTROL, true, KEYMOD_CONTROL, KEYCLASS_MODIFIER},
        {KEY_ALT, true, KEYMOD_CONTROL | KEYMOD_ALT, KEYCLASS_MODIFIER},
        {KEY_ESCAPE, true, KEYMOD_CONTROL | KEYMOD_ALT, KEYCLASS_SPECIAL},
        {KEY_ESCAPE, false, KEYMOD_CONTROL | KEYMOD_ALT, KEYCLASS_SPECIAL},
        {KEY_ALT, false, KEYMOD_CONTROL, KEYCLASS_MODIFIER},
        {KEY_CONTROL, false, 0, KEYCLASS_MODIFIER},
    };
    EXPECT_EQ(first->calls, expected);
    EXPECT_TRUE(second->calls.empty());
}

TEST_F(KeyRouting, AShortcutMatchSendsTypeElevenOnPressesOnly)
{
    ShortcutListener listener;
    first->AddEventListener(&listener, 11);
    // Entries are matched by key symbol alone: F5 is pressed with Control held and still matches
    // the entry whose numbers are both 0.
    first->GetShortcuts().push_back({7, XK_Return, 9});
    first->GetShortcuts().push_back({0, XK_F5, 0});
    first->GetShortcuts().push_back({1, XK_F5, 1});  // only the first match counts
    // No entry has Tab, so this sends no event but does reach the hook. Tab down, Tab up and
    // Control down are calls 0 to 2, which makes the press of F5 call 3.
    Tap(XK_Tab);
    Key(XK_Control_L, true);
    Tap(XK_F5);
    Key(XK_Control_L, false);
    // F5 went down and up once with two entries for it, and one event came: neither the release
    // nor the second entry adds another.
    ASSERT_EQ(listener.seen.size(), 1u);
    auto const& s = listener.seen[0];
    EXPECT_EQ(s.type, 11);
    EXPECT_EQ(s.first, 4);
    EXPECT_EQ(s.second, 0);
    EXPECT_EQ(s.d0, 0);
    EXPECT_EQ(s.d1, static_cast<int>(XK_F5)) << "the key symbol, not the translated code";
    // The last number is the modifiers held at the press, not the entry's third number, which is 0
    // here. The Return entry below has 9 there and its event reports 0.
    EXPECT_EQ(s.d2, KEYMOD_CONTROL);
    EXPECT_EQ(s.sender, first);
    // The hook runs after the shortcut as well.
    EXPECT_EQ(first->calls[3], (KeyCall{0xFFC2, true, KEYMOD_CONTROL, KEYCLASS_FUNCTION}));

    Tap(XK_Return);
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[1].d1, static_cast<int>(XK_Return));
    EXPECT_EQ(listener.seen[1].d2, 0);
}

TEST_F(KeyRouting, ADisabledControlGetsNoKeys)
{
    first->Enable(false);
    Tap(XK_a);
    // The key is kept down while the flag is read, as a release would clear the flag anyway and
    // the check would prove nothing.
    Key(XK_Shift_L, true);
    EXPECT_TRUE(first->calls.empty());
    EXPECT_FALSE(first->MouseState()[MOUSE_SHIFT]) << "nor does it follow the modifiers";
    Key(XK_Shift_L, false);
}

TEST_F(KeyRouting, TheCaptureHolderGetsTheKeysOfTheFocusedWindow)
{
    // The focus stays on first throughout, so only the capture can bring the Up key to second.
    second->MouseSetCapture();
    ASSERT_TRUE(second->MouseState()[MOUSE_CAPTURED]) << "the grab failed";
    Tap(XK_Up);
    second->MouseReleaseCapture();
    // Handles whatever the end of the grab brings before the next key is sent.
    Pump();
    Tap(XK_Down);
    // Both lists are compared in full, so neither window may have received the other's key: Up
    // went to second alone, Down to first alone.
    EXPECT_EQ(second->calls,
              (std::vector<KeyCall>{{KEY_UP, true, 0, KEYCLASS_SPECIAL}, {KEY_UP, false, 0, KEYCLASS_SPECIAL}}));
    EXPECT_EQ(first->calls,
              (std::vector<KeyCall>{{KEY_DOWN, true, 0, KEYCLASS_SPECIAL}, {KEY_DOWN, false, 0, KEYCLASS_SPECIAL}}));
}

}  // namespace
